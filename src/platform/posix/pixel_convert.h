// Rows of pixels between formats. Each class picks its row kernel once, when
// it is made for a blit, from the formats' layouts (palette, 5-6-5, 5-5-5,
// 24-bit, 32-bit with the plain masks, other bit fields); the kernels are
// inline loops over whole rows, so a pixel costs no call of its own.
// Results are those of PixelFormat::colour and PixelFormat::raw.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "surface.h"
#include "wide_rows.h"

namespace pxgdi {

// A format's pixels read as colours.
class ColourReader {
public:
    explicit ColourReader(const PixelFormat& format);

    // count pixels of row y from column x on.
    void read(const Surface& s, int x, int y, int count, Colour* out) const;
    // count pixels side by side in memory; formats of 8 bits or more.
    void fromPixels(const BYTE* pixels, int count, Colour* out) const;
    // The same turned round: pixel i to out[count - 1 - i].
    void fromPixelsReversed(const BYTE* pixels, int count, Colour* out) const;
    // count pixels along a line, each step bytes on, where the format has a
    // kernel for it (5-6-5 and 5-5-5); false, doing nothing, otherwise.
    bool gather(const BYTE* p, std::ptrdiff_t step, int count, Colour* out) const;
    // Raw values of the format, as readRaw gives them.
    void fromRaw(const std::uint32_t* raw, int count, Colour* out) const;

    enum class Kind { Table, Rgb565, Rgb555, Rgb24, Rgb32, Fields };

private:
    // The vector kernel's part of a row from p, forwards or turned round.
    int wideRow(const BYTE* p, int count, Colour* out, bool reversed) const;

    const PixelFormat& m_format;
    Kind m_kind;
    // The table in the vector kernel's layout, split on its first use.
    mutable wide::TablePlanes m_planes;
    mutable bool m_planesSplit = false;
};

// Colours written as a format's pixels; indexed formats take the nearest
// entry and remember their last answers.
class ColourWriter {
public:
    explicit ColourWriter(const PixelFormat& format);

    void write(const Colour* in, int count, const Surface& s, int x, int y);
    void toRaw(const Colour* in, int count, std::uint32_t* out);
    // Whether a colour is its own raw value of this format (32-bit plain).
    bool colourIsRaw() const { return m_kind == ColourReader::Kind::Rgb32; }

private:
    std::uint32_t nearest(Colour c);

    const PixelFormat& m_format;
    ColourReader::Kind m_kind;
    std::array<Colour, 64> m_cacheKeys{};
    std::array<std::uint32_t, 64> m_cacheValues{};
    std::array<bool, 64> m_cacheUsed{};
};

// Pixels of one format into another.
class PixelConverter {
public:
    PixelConverter(const PixelFormat& from, const PixelFormat& to);

    // Same raw values mean the same colours: no conversion needed.
    bool identity() const { return m_identity; }
    // count pixels of row sy of `from` from column sx into row dy of `to` from column dx.
    void copyRow(const Surface& from, int sx, int sy, const Surface& to, int dx, int dy, int count);
    // count raw values of the source format into row y of `to` from column x.
    void putRaw(const std::uint32_t* raw, int count, const Surface& to, int x, int y);
    // count source pixels side by side in memory (8 bits or more) into row y
    // of `to` from column x.
    void putPixels(const BYTE* pixels, int count, const Surface& to, int x, int y);
    // Raw source values to raw destination values, in place.
    void rawToRaw(std::uint32_t* raw, int count);

    const ColourReader& reader() const { return m_reader; }
    ColourWriter& writer() { return m_writer; }

private:
    ColourReader m_reader;
    ColourWriter m_writer;
    bool m_identity;
    std::vector<Colour>& m_colours;  // scratch of the calling thread
};

}  // namespace pxgdi

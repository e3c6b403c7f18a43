// How pixel values of a surface map to colours and back. A raw value is what
// one pixel holds (a colour-table index, a packed 16- or 32-bit word, or three
// bytes); a colour is 0x00RRGGBB, the layout of a 32-bit pixel read as a word.
#pragma once

#include <array>
#include <cstdint>

#include "win32_types.h"

namespace pxgdi {

using Colour = std::uint32_t;

constexpr Colour colourOf(unsigned red, unsigned green, unsigned blue) {
    return (red << 16) | (green << 8) | blue;
}
constexpr unsigned redOf(Colour c) { return (c >> 16) & 0xFF; }
constexpr unsigned greenOf(Colour c) { return (c >> 8) & 0xFF; }
constexpr unsigned blueOf(Colour c) { return c & 0xFF; }

// The Win32 colour records and this layout.
constexpr Colour colourOfRef(COLORREF c) { return colourOf(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
constexpr COLORREF refOf(Colour c) { return COLORREF(redOf(c) | (greenOf(c) << 8) | (blueOf(c) << 16)); }
constexpr Colour colourOfQuad(const RGBQUAD& q) { return colourOf(q.rgbRed, q.rgbGreen, q.rgbBlue); }
constexpr RGBQUAD quadOf(Colour c) { return RGBQUAD{BYTE(blueOf(c)), BYTE(greenOf(c)), BYTE(redOf(c)), 0}; }
constexpr Colour colourOfEntry(const PALETTEENTRY& e) { return colourOf(e.peRed, e.peGreen, e.peBlue); }
constexpr PALETTEENTRY entryOf(Colour c) { return PALETTEENTRY{BYTE(redOf(c)), BYTE(greenOf(c)), BYTE(blueOf(c)), 0}; }

// One colour channel inside a packed pixel.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    std::array<std::uint8_t, 256> widened{};  // expand() of each value, up to 8 bits

    static Channel of(std::uint32_t mask);
    // Fewer than 8 bits widen by repeating their top bits, so that the
    // largest value becomes 255; more than 8 keep their top 8.
    unsigned expand(std::uint32_t raw) const {
        std::uint32_t v = (raw & mask) >> shift;
        return bits <= 8 ? widened[v] : (v >> (bits - 8)) & 0xFF;
    }
    std::uint32_t reduce(unsigned value) const;
};

struct PixelFormat {
    int bitsPerPixel = 0;  // 1, 4, 8, 16, 24 or 32
    bool bitfields = false;
    std::uint32_t masks[3] = {};  // red, green, blue; set for 16 and 32 bits
    int tableSize = 0;            // 2^bitsPerPixel for the indexed formats
    std::array<Colour, 256> table{};
    Channel channels[3];
    bool plain = false;  // 24 bits, or 32 with the masks 0xFF0000, 0x00FF00, 0x0000FF


    bool indexed() const { return bitsPerPixel <= 8; }
    Colour colour(std::uint32_t raw) const {
        if (plain) return raw & 0xFFFFFF;
        return slowColour(raw);
    }
    // Indexed formats take the nearest table entry (the lowest index on a tie).
    std::uint32_t raw(Colour colour) const {
        if (plain) return colour & 0xFFFFFF;
        return slowRaw(colour);
    }
    std::uint32_t nearestIndex(Colour colour) const;
    // Same raw values mean the same colours in both.
    bool sameAs(const PixelFormat& other) const;

private:
    Colour slowColour(std::uint32_t raw) const;
    std::uint32_t slowRaw(Colour colour) const;
};

// Masks accepted for a bit-field format: three non-empty, contiguous,
// non-overlapping masks inside the pixel.
bool validMasks(int bitsPerPixel, const std::uint32_t masks[3]);

PixelFormat indexedFormat(int bitsPerPixel, const Colour* table, int entries);
PixelFormat packedFormat(int bitsPerPixel, std::uint32_t red, std::uint32_t green,
                         std::uint32_t blue, bool bitfields);
PixelFormat rgb24Format();

}  // namespace pxgdi

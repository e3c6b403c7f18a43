// The pixels a blit reads: the source surface itself or, when the blit writes
// into the same surface, a copy of the area it reads, taken before any write.
#pragma once

#include <cstdint>
#include <vector>

#include "pixel_convert.h"
#include "surface.h"

namespace pxgdi {

class BlitSource {
public:
    // area: the part of the surface that will be read, inside it.
    BlitSource(const Surface& surface, const RECT& area, bool copy);

    const PixelFormat& format() const { return m_surface.format; }
    int width() const { return m_surface.width; }
    const Surface& surface() const { return m_surface; }
    // Coordinates of the source surface, inside the area.
    void readRow(int x, int y, int count, std::uint32_t* out) const;
    // The same row as colours; straight from the surface when it is not copied.
    void readColours(const ColourReader& reader, int x, int y, int count, Colour* out) const;
    // The row's pixels in memory when they are read from the surface itself,
    // else null.
    const BYTE* pixels(int x, int y) const;
    // count values along a line, as gatherRaw does.
    void gather(int x, int y, int stepX, int stepY, int count, std::uint32_t* out) const;

private:
    const Surface& m_surface;
    RECT m_area;
    bool m_copy;
    std::vector<std::uint32_t>& m_block;
};

}  // namespace pxgdi

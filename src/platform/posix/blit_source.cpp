/*
 * Hands out the source pixels of a blit, either straight from the surface or from a block of raw
 * values that the constructor fills when a copy is asked for. The readers branch on that choice
 * and, for a copy, turn surface coordinates into offsets from the area's top-left corner.
 */
#include "blit_source.h"

#include <cstring>

namespace pxgdi {
namespace {

// One block per thread keeps its capacity between blits; a second copying BlitSource on the same
// thread overwrites the pixels of the first.
std::vector<std::uint32_t>& blockScratch() {
    thread_local std::vector<std::uint32_t> block;
    return block;
}

}  // namespace

BlitSource::BlitSource(const Surface& surface, const RECT& area, bool copy)
    : m_surface(surface), m_area(area), m_copy(copy), m_block(blockScratch()) {
    if (!m_copy) return;
    std::size_t width = std::size_t(area.right - area.left);
    m_block.resize(width * std::size_t(area.bottom - area.top));
    for (LONG y = area.top; y < area.bottom; ++y) {
        readRaw(surface, area.left, y, int(width), m_block.data() + std::size_t(y - area.top) * width);
    }
}

void BlitSource::readRow(int x, int y, int count, std::uint32_t* out) const {
    if (!m_copy) {
        readRaw(m_surface, x, y, count, out);
        return;
    }
    // For an area 4 wide starting at (10, 5), pixel (12, 6) is at index 1 * 4 + 2 = 6.
    std::size_t width = std::size_t(m_area.right - m_area.left);
    std::memcpy(out, m_block.data() + std::size_t(y - m_area.top) * width + std::size_t(x - m_area.left),
                std::size_t(count) * sizeof(std::uint32_t));
}

void BlitSource::readColours(const ColourReader& reader, int x, int y, int count, Colour* out) const {
    if (!m_copy) {
        reader.read(m_surface, x, y, count, out);
        return;
    }
    readRow(x, y, count, out);
    reader.fromRaw(out, count, out);
}

const BYTE* BlitSource::pixels(int x, int y) const {
    if (m_copy) return nullptr;
    return m_surface.row(y) + std::size_t(x) * std::size_t(m_surface.format.bitsPerPixel / 8);
}

void BlitSource::gather(int x, int y, int stepX, int stepY, int count, std::uint32_t* out) const {
    if (!m_copy) {
        gatherRaw(m_surface, x, y, stepX, stepY, count, out);
        return;
    }
    std::ptrdiff_t width = m_area.right - m_area.left;
    const std::uint32_t* p = m_block.data() + (y - m_area.top) * width + (x - m_area.left);
    // A step of (0, -1) through a block 4 wide moves the pointer by -4.
    std::ptrdiff_t step = stepY * width + stepX;
    for (int i = 0; i < count; ++i, p += step) out[i] = *p;
}

}  // namespace pxgdi

#include "blit_source.h"

#include <cstring>

namespace pxgdi {
namespace {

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
    std::size_t width = std::size_t(m_area.right - m_area.left);
    std::memcpy(out, m_block.data() + std::size_t(y - m_area.top) * width + std::size_t(x - m_area.left),
                std::size_t(count) * sizeof(std::uint32_t));
}

std::uint32_t BlitSource::pixel(int x, int y) const {
    if (!m_copy) return readPixel(m_surface, x, y);
    std::size_t width = std::size_t(m_area.right - m_area.left);
    return m_block[std::size_t(y - m_area.top) * width + std::size_t(x - m_area.left)];
}

}  // namespace pxgdi

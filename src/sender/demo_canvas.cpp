#include "sender/demo_canvas.h"

#include <cstring>
#include <stdexcept>

#include "sender/palette8.h"

namespace sender {

namespace {

int widen5(unsigned v) { return int(v << 3 | v >> 2); }
int widen6(unsigned v) { return int(v << 2 | v >> 4); }

// Every area the sender names comes from its own scene, so one outside the
// canvas is a bug of the demo, not data to tolerate.
void requireInside(const RectHeader& a, int width, int height) {
    if (a.left < 0 || a.top < 0 || a.right > width || a.bottom > height || a.left > a.right ||
        a.top > a.bottom) {
        throw std::out_of_range("area outside the demo canvas");
    }
}

}  // namespace

DemoCanvas::DemoCanvas(int width, int height, int bitDepth)
    : m_width(width), m_height(height), m_bitDepth(bitDepth), m_bytesPerPixel(bitDepth / 8) {
    if ((bitDepth != 8 && bitDepth != 16 && bitDepth != 24 && bitDepth != 32) || width <= 0 || height <= 0) {
        throw std::invalid_argument("demo canvas of 8, 16, 24 or 32 bits and a positive size");
    }
    m_stride = (std::size_t(width) * std::size_t(m_bytesPerPixel) + 3) & ~std::size_t(3);
    m_bytes.assign(m_stride * std::size_t(height), 0);
}

void DemoCanvas::draw(const Picture& picture) {
    if (picture.width != m_width || picture.height != m_height) {
        throw std::invalid_argument("picture of another size than the canvas");
    }
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            const Colour c = picture.at(x, y);
            std::uint8_t* p = pixel(x, y);
            const unsigned r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            if (m_bitDepth == 8) {
                p[0] = paletteIndex(c);
            } else if (m_bitDepth == 16) {
                const unsigned word = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
                p[0] = std::uint8_t(word);
                p[1] = std::uint8_t(word >> 8);
            } else {
                p[0] = std::uint8_t(b);
                p[1] = std::uint8_t(g);
                p[2] = std::uint8_t(r);
                if (m_bitDepth == 32) p[3] = 0;
            }
        }
    }
}

std::vector<std::uint8_t> DemoCanvas::rows(const RectHeader& area) const {
    requireInside(area, m_width, m_height);
    const std::size_t rowBytes = std::size_t(area.right - area.left) * std::size_t(m_bytesPerPixel);
    std::vector<std::uint8_t> out(rowBytes * std::size_t(area.bottom - area.top));
    for (int y = area.top; y < area.bottom; ++y) {
        std::memcpy(out.data() + std::size_t(y - area.top) * rowBytes, pixel(area.left, y), rowBytes);
    }
    return out;
}

void DemoCanvas::copyFrom(const DemoCanvas& source, const RectHeader& area) {
    requireInside(area, m_width, m_height);
    requireInside(area, source.m_width, source.m_height);
    const std::size_t rowBytes = std::size_t(area.right - area.left) * std::size_t(m_bytesPerPixel);
    for (int y = area.top; y < area.bottom; ++y) std::memcpy(pixel(area.left, y), source.pixel(area.left, y), rowBytes);
}

void DemoCanvas::copyArea(const RectHeader& dst, int srcX, int srcY) {
    requireInside(dst, m_width, m_height);
    const int w = dst.right - dst.left, h = dst.bottom - dst.top;
    requireInside({std::int16_t(srcX), std::int16_t(srcY), std::int16_t(srcX + w), std::int16_t(srcY + h)},
                  m_width, m_height);
    const std::size_t rowBytes = std::size_t(w) * std::size_t(m_bytesPerPixel);
    // Rows in the order that reads each source row before it is overwritten.
    const bool up = srcY >= dst.top;
    for (int i = 0; i < h; ++i) {
        const int row = up ? i : h - 1 - i;
        std::memmove(pixel(dst.left, dst.top + row), pixel(srcX, srcY + row), rowBytes);
    }
}

bool DemoCanvas::sameRow(const DemoCanvas& other, int y, int left, int right) const {
    return std::memcmp(pixel(left, y), other.pixel(left, y), std::size_t(right - left) * std::size_t(m_bytesPerPixel)) == 0;
}

bool DemoCanvas::sameArea(const DemoCanvas& other, const RectHeader& area) const {
    requireInside(area, m_width, m_height);
    for (int y = area.top; y < area.bottom; ++y) {
        if (!sameRow(other, y, area.left, area.right)) return false;
    }
    return true;
}

bool DemoCanvas::sameArea(const RectHeader& area, std::span<const std::uint8_t> rows) const {
    requireInside(area, m_width, m_height);
    const std::size_t rowBytes = std::size_t(area.right - area.left) * std::size_t(m_bytesPerPixel);
    if (rows.size() != rowBytes * std::size_t(area.bottom - area.top)) return false;
    for (int y = area.top; y < area.bottom; ++y) {
        if (std::memcmp(pixel(area.left, y), rows.data() + std::size_t(y - area.top) * rowBytes, rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

Colour DemoCanvas::shown(int x, int y) const {
    const std::uint8_t* p = pixel(x, y);
    if (m_bitDepth == 8) return paletteColour(p[0]);
    if (m_bitDepth == 16) {
        const unsigned word = unsigned(p[0]) | unsigned(p[1]) << 8;
        return Colour(widen5(word >> 11)) << 16 | Colour(widen6(word >> 5 & 0x3F)) << 8 | Colour(widen5(word & 0x1F));
    }
    return Colour(p[2]) << 16 | Colour(p[1]) << 8 | p[0];
}

}  // namespace sender

// The demo sender's copy of the viewer's canvas: pixels in the canvas format
// of a bit depth (32: blue, green, red, unused; 24: blue, green, red; 16:
// 5-6-5 words; 8: entries of the sender's palette, palette8.h), rows padded
// to 4 bytes as the canvas's DIB section is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pixora/PixoraMobile.h"
#include "sender/demo_desktop.h"

namespace sender {

class DemoCanvas {
public:
    // Bit depth 8, 16, 24 or 32; all pixels zero. Throws std::invalid_argument otherwise.
    DemoCanvas(int width, int height, int bitDepth);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitDepth() const { return m_bitDepth; }
    int bytesPerPixel() const { return m_bytesPerPixel; }
    std::size_t stride() const { return m_stride; }
    std::span<const std::uint8_t> bytes() const { return m_bytes; }

    // The picture in this canvas's format.
    void draw(const Picture& picture);
    // The area's rows back to back, width x bytes per pixel each.
    std::vector<std::uint8_t> rows(const RectHeader& area) const;
    // The area's rows from the same place of source.
    void copyFrom(const DemoCanvas& source, const RectHeader& area);
    // Moves the area whose top-left corner is (srcX, srcY) to dst; overlaps are fine.
    void copyArea(const RectHeader& dst, int srcX, int srcY);
    bool sameArea(const DemoCanvas& other, const RectHeader& area) const;
    bool sameArea(const RectHeader& area, std::span<const std::uint8_t> rows) const;
    bool sameRow(const DemoCanvas& other, int y, int left, int right) const;

    // The colour a 32-bit window shows for the pixel at (x, y): 5- and 6-bit
    // channels widen by repeating their top bits, as the graphics layer does;
    // palette entries show their colour.
    Colour shown(int x, int y) const;

private:
    const std::uint8_t* pixel(int x, int y) const {
        return m_bytes.data() + std::size_t(y) * m_stride + std::size_t(x) * std::size_t(m_bytesPerPixel);
    }
    std::uint8_t* pixel(int x, int y) {
        return m_bytes.data() + std::size_t(y) * m_stride + std::size_t(x) * std::size_t(m_bytesPerPixel);
    }

    int m_width;
    int m_height;
    int m_bitDepth;
    int m_bytesPerPixel;
    std::size_t m_stride;
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace sender

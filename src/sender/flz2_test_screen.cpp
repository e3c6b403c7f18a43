#include "sender/flz2_test_screen.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace sender {

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

class Screen {
public:
    Screen(int width, int height)
        : m_width(width), m_height(height), m_pixels(std::size_t(width) * height) {}

    void fill(int left, int top, int right, int bottom, Rgb colour) {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, m_width);
        bottom = std::min(bottom, m_height);
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) at(x, y) = colour;
        }
    }

    Rgb& at(int x, int y) { return m_pixels[std::size_t(y) * m_width + x]; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<Rgb>& pixels() const { return m_pixels; }

private:
    int m_width;
    int m_height;
    std::vector<Rgb> m_pixels;
};

// Glyphs are small fixed bit patterns, so text repeats the way real text does.
void drawText(Screen& screen, int left, int top, int right, int bottom, Rgb ink,
              std::mt19937& random) {
    std::uint8_t glyphs[26][8];
    std::mt19937 glyphRandom(7);
    right = std::min(right, screen.width());
    bottom = std::min(bottom, screen.height());
    for (auto& glyph : glyphs) {
        for (auto& row : glyph) row = std::uint8_t(glyphRandom() & 0x7E);
    }
    for (int y = top; y + 10 <= bottom; y += 12) {
        int x = left;
        while (x + 8 <= right) {
            const auto& glyph = glyphs[random() % 26];
            for (int gy = 0; gy < 8; ++gy) {
                for (int gx = 0; gx < 8; ++gx) {
                    if (glyph[gy] >> gx & 1) screen.at(x + gx, y + gy) = ink;
                }
            }
            x += (random() % 7 == 0) ? 14 : 8;
        }
    }
}

void drawDesktop(Screen& screen, std::mt19937& random) {
    const int w = screen.width();
    const int h = screen.height();
    screen.fill(0, 0, w, h, {0x3A, 0x6E, 0xA5});
    for (int y = h * 3 / 4; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            screen.at(x, y) = {std::uint8_t(x * 255 / std::max(w, 1)), 0x50,
                               std::uint8_t(y * 255 / std::max(h, 1))};
        }
    }
    for (int i = 0; i < 4; ++i) {
        const int left = int(random() % std::max(w / 2, 1));
        const int top = int(random() % std::max(h / 2, 1));
        const int right = std::min(w, left + w / 3 + int(random() % std::max(w / 4, 1)));
        const int bottom = std::min(h, top + h / 3 + int(random() % std::max(h / 4, 1)));
        screen.fill(left, top, right, bottom, {0x80, 0x80, 0x80});
        screen.fill(left + 1, top + 1, right - 1, bottom - 1, {0xF0, 0xF0, 0xF0});
        screen.fill(left + 1, top + 1, right - 1, top + 20, {0x00, 0x33, 0x99});
        drawText(screen, left + 6, top + 4, right - 6, top + 18, {0xFF, 0xFF, 0xFF}, random);
        drawText(screen, left + 6, top + 26, right - 6, bottom - 4, {0x10, 0x10, 0x10}, random);
    }
    const int photoLeft = w * 2 / 3;
    const int photoTop = h / 8;
    for (int y = photoTop; y < std::min(h, photoTop + h / 5); ++y) {
        for (int x = photoLeft; x < std::min(w, photoLeft + w / 5); ++x) {
            const auto noise = std::uint8_t(random() & 0x1F);
            screen.at(x, y) = {std::uint8_t(0x90 + noise), std::uint8_t(0x70 + noise / 2),
                               std::uint8_t(0x40 + (x & 0x1F))};
        }
    }
}

std::uint8_t paletteIndex(Rgb c) {
    return std::uint8_t((c.r >> 5) << 5 | (c.g >> 5) << 2 | c.b >> 6);
}

}  // namespace

std::vector<std::uint8_t> desktopLikeScreen(int width, int height, int bytesPerPixel,
                                            std::uint32_t seed) {
    if (width < 0 || height < 0 || bytesPerPixel < 1 || bytesPerPixel > 4) {
        throw std::invalid_argument("no such screen");
    }
    Screen screen(width, height);
    std::mt19937 random(seed);
    drawDesktop(screen, random);

    std::vector<std::uint8_t> rows;
    rows.reserve(screen.pixels().size() * bytesPerPixel);
    for (const Rgb c : screen.pixels()) {
        switch (bytesPerPixel) {
        case 1:
            rows.push_back(paletteIndex(c));
            break;
        case 2: {
            const unsigned v = (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
            rows.push_back(std::uint8_t(v));
            rows.push_back(std::uint8_t(v >> 8));
            break;
        }
        default:
            rows.push_back(c.b);
            rows.push_back(c.g);
            rows.push_back(c.r);
            if (bytesPerPixel == 4) rows.push_back(0);
        }
    }
    return rows;
}

}  // namespace sender

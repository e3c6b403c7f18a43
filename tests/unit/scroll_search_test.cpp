#include <gtest/gtest.h>

#include "noise_bytes.h"
#include "sender/demo_canvas.h"
#include "sender/scroll_search.h"

namespace {

constexpr int WIDTH = 200;
constexpr int HEIGHT = 150;
constexpr RectHeader WINDOW{37, 20, 163, 120};  // edges off the 32-pixel segments

// A background that differs from row to row (so it matches itself at no
// shift) and a window of noise rows whose content is row `first` of a longer
// document at the window's top.
sender::Picture screen(int first) {
    sender::Picture p{WIDTH, HEIGHT, std::vector<sender::Colour>(WIDTH * HEIGHT)};
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) p.pixels[std::size_t(y * WIDTH + x)] = sender::Colour(y * 0x010203 + x / 50);
    }
    for (int y = WINDOW.top; y < WINDOW.bottom; ++y) {
        const std::vector<std::uint8_t> row =
            pxtest::noiseBytes(std::uint32_t(first + y - WINDOW.top), std::size_t(WINDOW.right - WINDOW.left), 4);
        for (int x = WINDOW.left; x < WINDOW.right; ++x) {
            p.pixels[std::size_t(y * WIDTH + x)] = 0x404040u * row[std::size_t(x - WINDOW.left)];
        }
    }
    return p;
}

sender::DemoCanvas canvasOf(const sender::Picture& picture) {
    sender::DemoCanvas canvas(WIDTH, HEIGHT, 32);
    canvas.draw(picture);
    return canvas;
}

// Scrolled by dy rows, the window's rows that stayed in view are found to the
// pixel: all but the dy new ones at the bottom (dy > 0) or the top (dy < 0).
TEST(ScrollSearch, FindsTheScrolledPartOfAWindow) {
    for (const int dy : {1, 7, 40, -3, -25}) {
        const sender::DemoCanvas before = canvasOf(screen(100));
        const sender::DemoCanvas after = canvasOf(screen(100 + dy));
        const std::optional<sender::FoundScroll> found = sender::findVerticalScroll(before, after, 8);
        ASSERT_TRUE(found) << dy;
        EXPECT_EQ(found->dy, dy);
        const RectHeader& a = found->area;
        EXPECT_EQ(a.left, WINDOW.left) << dy;
        EXPECT_EQ(a.right, WINDOW.right) << dy;
        EXPECT_EQ(a.top, dy > 0 ? WINDOW.top : WINDOW.top - dy) << dy;
        EXPECT_EQ(a.bottom, dy > 0 ? WINDOW.bottom - dy : WINDOW.bottom) << dy;
    }
}

TEST(ScrollSearch, FindsNothingWhereNothingMoved) {
    const sender::DemoCanvas before = canvasOf(screen(100));
    EXPECT_FALSE(sender::findVerticalScroll(before, before, 8));
    // New content throughout the window: no shift explains it.
    EXPECT_FALSE(sender::findVerticalScroll(before, canvasOf(screen(5000)), 8));
    // Fewer moved rows than asked for.
    sender::Picture almost = screen(100);
    const sender::Picture moved = screen(103);
    for (int y = WINDOW.top + 5; y < WINDOW.bottom; ++y) {
        for (int x = WINDOW.left; x < WINDOW.right; ++x) {
            almost.pixels[std::size_t(y * WIDTH + x)] = 0x00FF00;
        }
    }
    for (int y = WINDOW.top; y < WINDOW.top + 5; ++y) {
        for (int x = WINDOW.left; x < WINDOW.right; ++x) {
            almost.pixels[std::size_t(y * WIDTH + x)] = moved.pixels[std::size_t(y * WIDTH + x)];
        }
    }
    EXPECT_FALSE(sender::findVerticalScroll(before, canvasOf(almost), 8));
}

}  // namespace

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "canvas_probe.h"
#include "log_capture.h"
#include "under_wine.h"
#include "pixora/Canvas.h"
#include "posix/host.h"
#include "test_window.h"

namespace {

using pxtest::LogCapture;
using pxtest::TestWindow;

constexpr std::int32_t kWidth = 16;
constexpr std::int32_t kHeight = 12;

// Every pixel differs: a misplaced pixel shows at 1:1.
std::uint32_t distinctColour(std::int32_t x, std::int32_t y) {
    return std::uint32_t(x * 15) << 16 | std::uint32_t(y * 20) << 8 | 0x40;
}

// Uniform 2 x 2 blocks: a half-size average of an aligned block is exact, one of
// a misaligned block is a mix.
std::uint32_t blockColour(std::int32_t x, std::int32_t y) {
    return std::uint32_t(x / 2 * 16) << 16 | std::uint32_t(y / 2 * 16) << 8 | 0x80;
}

// The canvas pixel that view pixel (X, Y) shows, as the turns are defined:
// 1 a quarter turn anticlockwise, 2 a half turn, 3 a quarter turn clockwise.
POINT canvasPixelOf(std::int32_t rotate, std::int32_t X, std::int32_t Y) {
    switch (rotate) {
    case 1:
        return {kWidth - 1 - Y, X};
    case 2:
        return {kWidth - 1 - X, kHeight - 1 - Y};
    case 3:
        return {Y, kHeight - 1 - X};
    default:
        return {X, Y};
    }
}

struct PaintCase {
    std::int32_t rotate;
    bool half;
    POINT origin;
};

void PrintTo(const PaintCase& c, std::ostream* os) {
    *os << "rotate " << c.rotate << (c.half ? " at 1/2" : " at 1:1") << " origin " << c.origin.x << ","
        << c.origin.y;
}

class PaintIntoWindow : public ::testing::TestWithParam<PaintCase> {};

// The window shows the view, turned and scaled, minus the origin.
TEST_P(PaintIntoWindow, ShowsThePatternTurnedScaledAndShifted) {
    const PaintCase& c = GetParam();
    const bool sideways = c.rotate == 1 || c.rotate == 3;
    const std::int32_t scale = c.half ? 2 : 1;
    const std::int32_t viewWidth = (sideways ? kHeight : kWidth) / scale;
    const std::int32_t viewHeight = (sideways ? kWidth : kHeight) / scale;
    const std::int32_t windowWidth = viewWidth - c.origin.x;
    const std::int32_t windowHeight = viewHeight - c.origin.y;
    TestWindow window{windowWidth, windowHeight};
    Canvas canvas;
    ASSERT_TRUE(canvas.Create(kWidth, kHeight, 32, window, 0));
    ASSERT_TRUE(canvas.setRotate(c.rotate));
    if (c.half) {
        canvas.SetStretchRatio(1, 2, 1, 2);
    }
    canvas.SetOrigin(c.origin.x, c.origin.y);
    auto colour = c.half ? blockColour : distinctColour;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t rgb = colour(x, y);
            BYTE* p = canvas.layout().bits + y * canvas.layout().stride + x * 4;
            p[0] = static_cast<BYTE>(rgb);
            p[1] = static_cast<BYTE>(rgb >> 8);
            p[2] = static_cast<BYTE>(rgb >> 16);
        }
    }

    pxhost::setPaintHandler(window, [&](HWND) { canvas.OnPaint(); });
    InvalidateRect(window, nullptr, FALSE);
    EXPECT_EQ(pxhost::runMessageLoopOnce().windowsPainted, 1);
    pxhost::setPaintHandler(window, nullptr);
    // Wine does not turn a BitBlt through a world transform: measured, no pixel
    // of the turned copy reaches the window, which stays black. The picture is
    // checked exactly on Linux (and on Windows); under Wine only the paint.
    if (pxtest::underWine() && c.rotate != 0) {
        return;
    }

    for (std::int32_t wy = 0; wy < windowHeight; ++wy) {
        for (std::int32_t wx = 0; wx < windowWidth; ++wx) {
            const POINT source = canvasPixelOf(c.rotate, (wx + c.origin.x) * scale, (wy + c.origin.y) * scale);
            EXPECT_EQ(window.pixel(wx, wy), colour(source.x, source.y)) << wx << "," << wy;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rotations, PaintIntoWindow,
    ::testing::Values(PaintCase{0, false, {0, 0}}, PaintCase{1, false, {0, 0}}, PaintCase{2, false, {0, 0}},
                      PaintCase{3, false, {0, 0}}, PaintCase{0, false, {3, 2}}, PaintCase{1, false, {3, 2}},
                      PaintCase{2, false, {3, 2}}, PaintCase{3, false, {3, 2}}, PaintCase{0, true, {0, 0}},
                      PaintCase{1, true, {0, 0}}, PaintCase{2, true, {0, 0}}, PaintCase{3, true, {0, 0}},
                      PaintCase{0, true, {3, 1}}, PaintCase{1, true, {3, 1}}, PaintCase{2, true, {3, 1}},
                      PaintCase{3, true, {1, 3}}));

// The origin comes from the viewer: one far beyond the view scrolls every
// canvas pixel out of the window, in every turn.
TEST(PaintDirectOrigin, FarBeyondTheViewShowsNoCanvasPixel) {
    for (std::int32_t rotate = 0; rotate < 4; ++rotate) {
        TestWindow window{kWidth, kWidth};
        Canvas canvas;
        ASSERT_TRUE(canvas.Create(kWidth, kHeight, 32, window, 0));
        ASSERT_TRUE(canvas.setRotate(rotate));
        std::memset(canvas.layout().bits, 0xFF, std::size_t(canvas.layout().stride) * kHeight);
        canvas.SetOrigin(INT_MAX, INT_MAX);
        pxhost::setPaintHandler(window, [&](HWND) { canvas.OnPaint(); });
        const RECT area{4, 4, 8, 8};
        InvalidateRect(window, &area, FALSE);
        EXPECT_EQ(pxhost::runMessageLoopOnce().windowsPainted, 1);
        pxhost::setPaintHandler(window, nullptr);
        for (std::int32_t y = 0; y < kWidth; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                EXPECT_EQ(window.pixel(x, y), 0u) << "rotate " << rotate << " at " << x << "," << y;
            }
        }
    }
}

class Stretched : public ::testing::Test {
protected:
    void build(std::int32_t rotate, Fraction stretch) {
        ASSERT_TRUE(canvas.Create(32, 32, 32, window, 0));
        ASSERT_TRUE(canvas.setRotate(rotate));
        canvas.SetStretchRatio(stretch.numerator, stretch.denominator, stretch.numerator, stretch.denominator);
    }
    void fill(std::uint32_t (*colour)(std::int32_t, std::int32_t)) {
        for (std::int32_t y = 0; y < 32; ++y) {
            for (std::int32_t x = 0; x < 32; ++x) {
                const std::uint32_t rgb = colour(x, y);
                BYTE* p = canvas.layout().bits + y * canvas.layout().stride + x * 4;
                p[0] = static_cast<BYTE>(rgb);
                p[1] = static_cast<BYTE>(rgb >> 8);
                p[2] = static_cast<BYTE>(rgb >> 16);
            }
        }
    }
    RECT paint(RECT rect) {
        HDC dc = GetDC(window);
        canvas.PaintStretched(dc, rect);
        EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
        ReleaseDC(window, dc);
        return rect;
    }
    // Pixels of the window inside rect equal `inside`; all others are untouched (black).
    void expectPainted(const RECT& rect, std::uint32_t (*inside)(std::int32_t, std::int32_t)) {
        for (std::int32_t y = 0; y < 24; ++y) {
            for (std::int32_t x = 0; x < 24; ++x) {
                const bool in = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                EXPECT_EQ(window.pixel(x, y), in ? inside(x, y) : 0u) << x << "," << y;
            }
        }
    }

    TestWindow window{24, 24};
    Canvas canvas;
};

TEST_F(Stretched, HalfSizeReadsTwiceTheArea) {
    build(0, {1, 2});
    fill(blockColour);
    const RECT painted = paint({5, 5, 10, 10});
    EXPECT_EQ(std::vector<LONG>({painted.left, painted.top, painted.right, painted.bottom}),
              (std::vector<LONG>{5, 5, 10, 10}));
    expectPainted(painted, [](std::int32_t x, std::int32_t y) { return blockColour(2 * x, 2 * y); });
}

TEST_F(Stretched, TwoThirdsWidensToWholeBlocks) {
    build(0, {2, 3});
    // The six-pixel corner in one colour, the rest white: any wider read would show.
    fill([](std::int32_t x, std::int32_t y) { return x < 6 && y < 6 ? 0x336699u : 0xFFFFFFu; });
    const RECT painted = paint({1, 1, 4, 4});
    EXPECT_EQ(std::vector<LONG>({painted.left, painted.top, painted.right, painted.bottom}),
              (std::vector<LONG>{0, 0, 4, 4}));
    expectPainted(painted, [](std::int32_t, std::int32_t) { return 0x336699u; });
}

// The rotated copy is refreshed over the widened area, not just the asked one,
// so a paint never averages in what RotDC held from before.
TEST_F(Stretched, RotatedPaintRefreshesTheWholeWidenedArea) {
    build(1, {2, 3});
    fill([](std::int32_t, std::int32_t) { return 0x112233u; });
    paint({0, 0, 4, 4});
    fill([](std::int32_t, std::int32_t) { return 0x336699u; });
    const RECT painted = paint({1, 1, 4, 4});
    // Wine does not turn a BitBlt through a world transform: measured, no pixel
    // of the turned copy reaches the window, which stays black. The picture is
    // checked exactly on Linux (and on Windows); under Wine only the paint.
    if (!pxtest::underWine()) {
        expectPainted(painted, [](std::int32_t, std::int32_t) { return 0x336699u; });
    }
}

TEST_F(Stretched, OnPaintAtHalfSizeAndAQuarterTurnGoesThroughRotDC) {
    build(1, {1, 2});
    fill(blockColour);
    LogCapture log;
    pxhost::setPaintHandler(window, [&](HWND) { canvas.OnPaint(); });
    InvalidateRect(window, nullptr, FALSE);
    pxhost::runMessageLoopOnce();
    pxhost::setPaintHandler(window, nullptr);
    EXPECT_TRUE(log.contains("new RotDC for rotated(32x32)"));
    // Wine does not turn a BitBlt through a world transform: measured, no pixel
    // of the turned copy reaches the window, which stays black. The picture is
    // checked exactly on Linux (and on Windows); under Wine only the paint.
    if (!pxtest::underWine()) {
        EXPECT_EQ(window.pixel(0, 0), blockColour(31, 0));
    }
}

TEST_F(Stretched, FailedBlitIsReported) {
    build(0, {1, 2});
    LogCapture log;
    RECT rect{0, 0, 4, 4};
    canvas.PaintStretched(nullptr, rect);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "StretchBlt");
    EXPECT_EQ(lines[0].level, 'E');
    EXPECT_EQ(lines[0].location.substr(0, lines[0].location.find(':')), "Canvas.cpp");
    EXPECT_EQ(lines[1].message.rfind("    : Error(", 0), 0u) << lines[1].message;
}

// A turned paint taller than one band of RotDC gives the window what one
// stretch of the whole turned area gives, at every ratio and origin.
TEST(PaintStretched, TurnedInBandsMatchesOneStretchOfTheWholeArea) {
    if (pxtest::underWine()) {
        GTEST_SKIP() << "Wine does not turn a BitBlt through a world transform";
    }
    struct Case {
        std::int32_t rotate;
        Fraction stretch;
        POINT origin;
    };
    constexpr std::int32_t kCanvasWidth = 600;
    constexpr std::int32_t kCanvasHeight = 400;
    constexpr RECT kArea{0, 0, 150, 280};  // two or three bands at these ratios
    for (const Case& c : {Case{1, {1, 2}, {0, 0}}, Case{3, {2, 3}, {5, 7}}, Case{1, {3, 4}, {1, 0}}}) {
        SCOPED_TRACE(testing::Message() << "rotate " << c.rotate << " at " << c.stretch.numerator << "/"
                                        << c.stretch.denominator);
        TestWindow window{kArea.right, kArea.bottom};
        TestWindow expected{kArea.right, kArea.bottom};
        Canvas canvas;
        ASSERT_TRUE(canvas.Create(kCanvasWidth, kCanvasHeight, 32, window, 0));
        ASSERT_TRUE(canvas.setRotate(c.rotate));
        std::uint32_t seed = 12345;
        for (std::int32_t i = 0; i < canvas.layout().stride * kCanvasHeight; ++i) {
            seed = seed * 1103515245u + 12345u;
            canvas.layout().bits[i] = static_cast<BYTE>(seed >> 24);
        }
        canvas.SetStretchRatio(c.stretch.numerator, c.stretch.denominator, c.stretch.numerator,
                               c.stretch.denominator);
        canvas.SetOrigin(c.origin.x, c.origin.y);
        RECT painted = kArea;
        HDC dc = GetDC(window);
        canvas.PaintStretched(dc, painted);
        ReleaseDC(window, dc);

        const std::int32_t n = c.stretch.numerator;
        const std::int32_t d = c.stretch.denominator;
        const RECT source{(painted.left + c.origin.x) * d / n, (painted.top + c.origin.y) * d / n,
                          (painted.right + c.origin.x) * d / n, (painted.bottom + c.origin.y) * d / n};
        canvas.UpdateRotated(source);
        HDC reference = GetDC(expected);
        SetStretchBltMode(reference, HALFTONE);
        ASSERT_TRUE(StretchBlt(reference, painted.left, painted.top, painted.right - painted.left,
                               painted.bottom - painted.top, CanvasProbe::rotDC(canvas), source.left, source.top,
                               source.right - source.left, source.bottom - source.top, SRCCOPY));
        ReleaseDC(expected, reference);
        std::int32_t differing = 0;
        for (std::int32_t y = 0; y < kArea.bottom; ++y) {
            for (std::int32_t x = 0; x < kArea.right; ++x) {
                differing += window.pixel(x, y) != expected.pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(PaintStretched, WithoutASurfacePaintsNothing) {
    Canvas canvas;
    canvas.SetStretchRatio(1, 2, 1, 2);
    LogCapture log;
    RECT rect{1, 1, 4, 4};
    canvas.PaintStretched(nullptr, rect);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}), (std::vector<LONG>{1, 1, 4, 4}));
}

}  // namespace

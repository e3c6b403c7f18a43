#include <gtest/gtest.h>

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
using Messages = std::vector<std::string>;

std::vector<std::int32_t> entries(const Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

TEST(SetRotate, RebuildsTheMappingForTheSurface) {
    TestWindow window{64, 48};
    Canvas canvas;
    ASSERT_TRUE(canvas.Create(1280, 720, 32, window, 0));
    LogCapture log;
    EXPECT_TRUE(canvas.setRotate(1));
    EXPECT_EQ(CanvasProbe::rotate(canvas), 1);
    EXPECT_EQ(log.messages(),
              (Messages{"{ Canvas::setRotate",
                        "New rotate: 1, wh=720,1280, cos=0, sin=1, offset:0,1280, inv-offset:1280,0",
                        "} Canvas::setRotate"}));
    EXPECT_EQ(entries(CanvasProbe::coord(canvas).m_forward), (std::vector<std::int32_t>{0, -1, 1, 0, 0, 1280}));
    EXPECT_FALSE(CanvasProbe::rotDC(canvas).HasBitmap());
}

TEST(SetRotate, RefusesWhatIsNoQuarterTurn) {
    Canvas canvas;
    ASSERT_TRUE(canvas.setRotate(3));
    const Coordinate before = CanvasProbe::coord(canvas);
    for (std::int32_t rotate : {4, -1, 255, 0x7FFFFFFF}) {
        EXPECT_FALSE(canvas.setRotate(rotate)) << rotate;
        EXPECT_EQ(CanvasProbe::rotate(canvas), 3);
        EXPECT_EQ(entries(CanvasProbe::coord(canvas).m_forward), entries(before.m_forward));
        EXPECT_EQ(entries(CanvasProbe::coord(canvas).m_inverse), entries(before.m_inverse));
    }
}

class Rotated : public ::testing::Test {
protected:
    void build(std::int32_t width, std::int32_t height, std::int32_t rotate) {
        ASSERT_TRUE(canvas.Create(width, height, 32, window, 0));
        ASSERT_TRUE(canvas.setRotate(rotate));
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                BYTE* p = canvas.layout().bits + y * canvas.layout().stride + x * 4;
                p[0] = 0x40;
                p[1] = static_cast<BYTE>(y * 20);
                p[2] = static_cast<BYTE>(x * 15);
            }
        }
    }
    std::uint32_t canvasPixel(std::int32_t x, std::int32_t y) const {
        const BYTE* p = canvas.layout().bits + y * canvas.layout().stride + x * 4;
        return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }

    TestWindow window{64, 48};
    Canvas canvas;
};

TEST_F(Rotated, RotDCIsOneSquareForEitherOrientation) {
    ASSERT_TRUE(canvas.Create(1280, 720, 32, window, 0));
    ASSERT_TRUE(canvas.setRotate(1));
    LogCapture log;
    canvas.UpdateRotated({0, 0, 720, 1280});
    canvas.UpdateRotated({0, 0, 10, 10});
    EXPECT_EQ(log.messages(), (Messages{"new RotDC for rotated(1280x1280)"}));
    BITMAP bitmap{};
    ASSERT_GT(GetObjectA(GetCurrentObject(CanvasProbe::rotDC(canvas), OBJ_BITMAP), sizeof bitmap, &bitmap), 0);
    EXPECT_EQ(bitmap.bmWidth, 1280);
    EXPECT_EQ(bitmap.bmHeight, 1280);
}

#ifndef _WIN32  // Windows counts no live GDI objects by kind
TEST_F(Rotated, RotDCGoesWithItsSurfaceAndComesBackInTheNewSize) {
    const int bitmapsBefore = pxhost::liveObjects().bitmaps;
    build(12, 8, 1);
    canvas.UpdateRotated({0, 0, 8, 12});
    EXPECT_EQ(pxhost::liveObjects().bitmaps, bitmapsBefore + 2);
    LogCapture log;
    ASSERT_TRUE(canvas.Create(20, 8, 32, window, 1));
    EXPECT_FALSE(CanvasProbe::rotDC(canvas).HasBitmap());
    EXPECT_EQ(pxhost::liveObjects().bitmaps, bitmapsBefore + 1);
    ASSERT_TRUE(canvas.setRotate(1));
    canvas.UpdateRotated({0, 0, 8, 20});
    EXPECT_EQ(log.count("new RotDC for rotated(20x20)"), 1u);
    EXPECT_EQ(pxhost::liveObjects().bitmaps, bitmapsBefore + 2);
}
#endif

TEST_F(Rotated, KeptSurfaceRefreshesTheRotatedCopy) {
    build(12, 8, 1);
    LogCapture log;
    ASSERT_TRUE(canvas.Create(12, 8, 32, window, 1));
    EXPECT_EQ(log.messages(), (Messages{"{ Canvas::Create", "12 x 8, 32bpp, rotate: 1",
                                        "new RotDC for rotated(12x12)", "Just rotated(bitDepth:32)",
                                        "} Canvas::Create"}));
}

// View pixel (X, Y) of RotDC shows the canvas pixel the turn puts there.
TEST_F(Rotated, RotDCHoldsTheTurnedPicture) {
    struct Case {
        std::int32_t rotate;
        std::int32_t viewWidth, viewHeight;
    };
    for (const Case& c : {Case{1, 8, 12}, Case{2, 12, 8}, Case{3, 8, 12}}) {
        build(12, 8, c.rotate);
        canvas.UpdateRotated({0, 0, c.viewWidth, c.viewHeight});
        HDC dc = GetDC(window);
        ASSERT_TRUE(BitBlt(dc, 0, 0, 12, 12, CanvasProbe::rotDC(canvas), 0, 0, SRCCOPY));
        ReleaseDC(window, dc);
        // Wine does not turn a BitBlt through a world transform: measured, RotDC
        // keeps none of the turned picture. Checked exactly on Linux (and on
        // Windows); under Wine only the transform that RotDC is left with.
        for (std::int32_t Y = 0; Y < c.viewHeight && !pxtest::underWine(); ++Y) {
            for (std::int32_t X = 0; X < c.viewWidth; ++X) {
                std::int32_t x = X, y = Y;
                if (c.rotate == 1) {
                    x = 11 - Y, y = X;
                } else if (c.rotate == 2) {
                    x = 11 - X, y = 7 - Y;
                } else {
                    x = Y, y = 7 - X;
                }
                EXPECT_EQ(window.pixel(X, Y), canvasPixel(x, y)) << c.rotate << ": " << X << "," << Y;
            }
        }
        XFORM identity{};
        ASSERT_TRUE(GetWorldTransform(CanvasProbe::rotDC(canvas), &identity));
        EXPECT_EQ(std::vector<float>({identity.eM11, identity.eM12, identity.eM21, identity.eM22, identity.eDx,
                                      identity.eDy}),
                  (std::vector<float>{1, 0, 0, 1, 0, 0}));
        canvas.Destroy();
    }
}

TEST_F(Rotated, FailuresOfTheRotatedCopyAreReported) {
    build(12, 8, 1);
    // A window that is gone has no device context to make RotDC for.
    const HWND ownWindow = CanvasProbe::window(canvas);
    HWND gone = nullptr;
    {
        TestWindow closed{8, 8};
        gone = closed;
    }
    CanvasProbe::window(canvas) = gone;
    LogCapture log;
    canvas.UpdateRotated({0, 0, 8, 12});
    CanvasProbe::window(canvas) = ownWindow;
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].message, "RotDC select failed:width=12");
    EXPECT_EQ(lines[0].location.substr(0, lines[0].location.find(':')), "Canvas.cpp");
    EXPECT_EQ(lines[1].message.rfind("    : Error(", 0), 0u) << lines[1].message;
    EXPECT_EQ(lines[1].location, "");
    EXPECT_EQ(lines[2].message, "BitBlt");
    EXPECT_EQ(lines[3].message.rfind("    : Error(", 0), 0u) << lines[3].message;
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, 'E');
    }
}

TEST(PaintDirect, WithoutASurfacePaintsNothing) {
    TestWindow window{8, 8};
    Canvas canvas;
    canvas.setRotate(1);
    HDC dc = GetDC(window);
    canvas.PaintDirect(dc, {0, 0, 8, 8});
    EXPECT_EQ(GetGraphicsMode(dc), GM_COMPATIBLE);
    ReleaseDC(window, dc);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(window.pixel(x, y), 0u);
        }
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "canvas_probe.h"
#include "log_capture.h"
#include "pixora/Canvas.h"
#include "posix/host.h"
#include "rect_compare.h"
#include "test_window.h"

namespace {

using pxtest::LogCapture;
using pxtest::TestWindow;
using Messages = std::vector<std::string>;

std::vector<RECT> dirtyRects(const Canvas& canvas) { return pxhost::regionRects(CanvasProbe::dirty(canvas).Handle()); }

TEST(StretchRatio, ReducesAndLogsOnlyWhatChanged) {
    Canvas canvas;
    LogCapture log;
    EXPECT_TRUE(canvas.SetStretchRatio(2, 4, 3, 3));
    EXPECT_EQ(canvas.GetStretchRatio().x, (Fraction{1, 2}));
    EXPECT_EQ(canvas.GetStretchRatio().y, (Fraction{1, 1}));
    EXPECT_EQ(CanvasProbe::flushArea(canvas), 240000);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, "{ Canvas::SetStretchRatio");
    EXPECT_EQ(lines[1].message, "stretch x: 1/2");
    EXPECT_EQ(lines[1].level, 'D');
    EXPECT_EQ(lines[2].message, "} Canvas::SetStretchRatio");

    log.clear();
    EXPECT_TRUE(canvas.SetStretchRatio(0, 5, 7, 0));
    EXPECT_EQ(canvas.GetStretchRatio().x, (Fraction{1, 1}));
    EXPECT_EQ(canvas.GetStretchRatio().y, (Fraction{1, 1}));
    EXPECT_EQ(log.messages(),
              (Messages{"{ Canvas::SetStretchRatio", "stretch x: 1/1", "} Canvas::SetStretchRatio"}));
    const StretchRatio ratio = canvas.GetStretchRatio();
    EXPECT_EQ(ratio.x, (Fraction{1, 1}));
    EXPECT_EQ(ratio.y, (Fraction{1, 1}));
}

// Euclid's algorithm on the signed parts: the divisor is the last non-zero
// truncating remainder and keeps its sign.
TEST(StretchRatio, SignedEuclidDivisor) {
    struct Case {
        std::int32_t numerator, denominator;
        Fraction reduced;
    };
    const Case cases[] = {
        {6, 4, {3, 2}},    {3, 9, {1, 3}},    {-2, 4, {1, -2}},  {4, -6, {-2, 3}},
        {-3, -9, {1, 3}},  {7, 7, {1, 1}},    {0, 0, {1, 1}},    {5, 0, {1, 1}},
        {2, 3, {2, 3}},    {1000, 250, {4, 1}},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.SetStretchRatio(1, 1, c.numerator, c.denominator);
        EXPECT_EQ(canvas.GetStretchRatio().y, c.reduced) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(canvas.GetStretchRatio().x, (Fraction{1, 1}));
    }
}

TEST(Origin, NegativeCoordinatesAreKept) {
    Canvas canvas;
    canvas.SetOrigin(100, 50);
    canvas.SetOrigin(-1, 7);
    EXPECT_EQ(CanvasProbe::origin(canvas).x, 100);
    EXPECT_EQ(CanvasProbe::origin(canvas).y, 7);
    canvas.SetOrigin(3, -5);
    EXPECT_EQ(CanvasProbe::origin(canvas).x, 3);
    EXPECT_EQ(CanvasProbe::origin(canvas).y, 7);
}

class DirtyRect : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(canvas.Create(1280, 720, 32, window, 0));
        ASSERT_TRUE(canvas.setRotate(0));
    }

    TestWindow window{64, 48};
    Canvas canvas;
};

TEST_F(DirtyRect, OneToOneAddsTheRectangleAsIs) {
    canvas.AddDirtyRect({10, 20, 30, 40});
    EXPECT_EQ(dirtyRects(canvas), (std::vector<RECT>{{10, 20, 30, 40}}));
}

TEST_F(DirtyRect, StretchWidensToWholeBlocksWithMargins) {
    struct Case {
        Fraction x, y;
        RECT canvasRect;
        RECT view;
    };
    const Case cases[] = {
        {{1, 2}, {1, 1}, {10, 20, 31, 40}, {2, 17, 19, 43}},
        {{1, 1}, {1, 2}, {10, 20, 31, 41}, {7, 7, 34, 24}},
        {{2, 3}, {2, 3}, {4, 5, 8, 9}, {-1, -1, 9, 9}},
        {{2, 1}, {1, 1}, {10, 20, 30, 40}, {17, 17, 63, 43}},
        // The viewer's Invalidate may name any 32-bit rectangle.
        {{1, 2}, {1, 2}, {INT_MIN, INT_MIN, INT_MIN, INT_MIN}, {-1073741827, -1073741827, -1073741820, -1073741820}},
    };
    for (const Case& c : cases) {
        canvas.SetStretchRatio(c.x.numerator, c.x.denominator, c.y.numerator, c.y.denominator);
        RECT r = c.canvasRect;
        canvas.StretchDirtyRect(r);
        EXPECT_EQ(r, c.view);
        SetRectRgn(CanvasProbe::dirty(canvas).Handle(), 0, 0, 0, 0);
        canvas.AddDirtyRect(c.canvasRect);
        EXPECT_EQ(dirtyRects(canvas), (std::vector<RECT>{c.view}));
        SetRectRgn(CanvasProbe::dirty(canvas).Handle(), 0, 0, 0, 0);
    }
}

TEST_F(DirtyRect, RotationMapsIntoTheView) {
    ASSERT_TRUE(canvas.setRotate(1));
    canvas.AddDirtyRect({0, 0, 10, 10});
    EXPECT_EQ(dirtyRects(canvas), (std::vector<RECT>{{0, 1270, 10, 1280}}));
    SetRectRgn(CanvasProbe::dirty(canvas).Handle(), 0, 0, 0, 0);
    canvas.SetStretchRatio(1, 2, 1, 2);
    canvas.AddDirtyRect({0, 0, 10, 10});
    EXPECT_EQ(dirtyRects(canvas), (std::vector<RECT>{{-3, 632, 8, 643}}));
}

TEST_F(DirtyRect, RectanglesCollectAsAnExactUnion) {
    canvas.AddDirtyRect({0, 0, 10, 10});
    canvas.AddDirtyRect({20, 0, 30, 10});
    EXPECT_EQ(dirtyRects(canvas), (std::vector<RECT>{{0, 0, 10, 10}, {20, 0, 30, 10}}));
}

}  // namespace

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "canvas_probe.h"
#include "pixora/Canvas.h"
#include "posix/host.h"
#include "rect_compare.h"
#include "test_window.h"

namespace {

using pxtest::TestWindow;

// Every test starts far from the last flush of the process.
DWORD nextStart() {
    static DWORD start = 1000000;
    start += 100000;
    return start;
}

class Flush : public ::testing::Test {
protected:
    void SetUp() override {
        pxhost::useTestClock(nextStart());
        canvas = std::make_unique<Canvas>();
        ASSERT_TRUE(canvas->Create(1280, 720, 32, window, 0));
        ASSERT_TRUE(canvas->setRotate(0));
        pxhost::setPaintHandler(window, [this](HWND hwnd) {
            painted.push_back(pxhost::invalidRects(hwnd));
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
        });
    }
    void TearDown() override {
        canvas.reset();
        pxhost::setPaintHandler(window, nullptr);
        pxhost::useRealClock();
    }

    void dirty(const RECT& view) { CanvasProbe::dirty(*canvas).AddRect(view); }
    std::vector<RECT> held() const { return pxhost::regionRects(CanvasProbe::dirty(*canvas).Handle()); }
    std::vector<RECT> invalid() const { return pxhost::invalidRects(window); }
    void validate() { ValidateRect(window, nullptr); }

    TestWindow window{1000, 800};
    std::unique_ptr<Canvas> canvas;
    std::vector<std::vector<RECT>> painted;
};

TEST_F(Flush, InvalidatesTheDirtyRegionMinusTheOrigin) {
    canvas->SetOrigin(100, 50);
    dirty({150, 100, 170, 120});
    dirty({300, 60, 310, 70});
    canvas->FlushDirtyRegion();
    EXPECT_EQ(invalid(), (std::vector<RECT>{{200, 10, 210, 20}, {50, 50, 70, 70}}));
    EXPECT_TRUE(held().empty());
}

TEST_F(Flush, ReducedViewHoldsALargeAreaThatComesTooSoon) {
    canvas->SetStretchRatio(1, 2, 1, 2);
    dirty({0, 0, 10, 10});
    canvas->FlushDirtyRegion();
    EXPECT_EQ(invalid(), (std::vector<RECT>{{0, 0, 10, 10}}));
    validate();

    pxhost::advanceTestClock(40);
    dirty({0, 0, 600, 500});
    canvas->FlushDirtyRegion();
    EXPECT_TRUE(invalid().empty());
    EXPECT_EQ(held(), (std::vector<RECT>{{0, 0, 600, 500}}));
    const auto timers = pxhost::activeTimers();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].window, window.handle());
    EXPECT_EQ(timers[0].id, reinterpret_cast<UINT_PTR>(canvas.get()));
    EXPECT_EQ(timers[0].period, 60u);

    // The timer flushes at the end of the 100 ms and kills itself.
    pxhost::advanceTestClock(59);
    EXPECT_EQ(pxhost::runMessageLoopOnce().timersRun, 0);
    pxhost::advanceTestClock(1);
    const pxhost::LoopTurn turn = pxhost::runMessageLoopOnce();
    EXPECT_EQ(turn.timersRun, 1);
    EXPECT_EQ(painted, (std::vector<std::vector<RECT>>{{{0, 0, 600, 500}}}));
    EXPECT_TRUE(pxhost::activeTimers().empty());
    EXPECT_TRUE(held().empty());
}

// Another canvas's flush moved the last flush time: the timer's flush is held
// once more, and the timer it restarts is killed with it; the area waits.
TEST_F(Flush, TimerFlushHeldAgainLeavesTheAreaForTheNextFlush) {
    TestWindow otherWindow{100, 100};
    Canvas other;
    ASSERT_TRUE(other.Create(100, 100, 32, otherWindow, 0));
    ASSERT_TRUE(other.setRotate(0));
    other.SetStretchRatio(1, 2, 1, 2);
    canvas->SetStretchRatio(1, 2, 1, 2);
    canvas->FlushDirtyRegion();
    pxhost::advanceTestClock(40);
    dirty({0, 0, 600, 500});
    canvas->FlushDirtyRegion();
    pxhost::advanceTestClock(50);
    CanvasProbe::dirty(other).AddRect({0, 0, 10, 10});
    other.FlushDirtyRegion();
    pxhost::advanceTestClock(10);

    EXPECT_EQ(pxhost::runMessageLoopOnce().timersRun, 1);
    EXPECT_TRUE(painted.empty());
    EXPECT_TRUE(pxhost::activeTimers().empty());
    EXPECT_EQ(held(), (std::vector<RECT>{{0, 0, 600, 500}}));

    pxhost::advanceTestClock(100);
    canvas->FlushDirtyRegion();
    EXPECT_EQ(invalid(), (std::vector<RECT>{{0, 0, 600, 500}}));
}

TEST_F(Flush, ReducedViewFlushesAnAreaUpToTheThreshold) {
    canvas->SetStretchRatio(1, 2, 1, 1);
    canvas->FlushDirtyRegion();
    pxhost::advanceTestClock(40);
    dirty({0, 0, 400, 500});
    canvas->FlushDirtyRegion();
    EXPECT_EQ(invalid(), (std::vector<RECT>{{0, 0, 400, 500}}));
    EXPECT_TRUE(pxhost::activeTimers().empty());
}

// The threshold is on the dirty region's bounding box, and only a larger box is held.
TEST_F(Flush, ReducedViewHoldsOnlyABoxAboveTheThreshold) {
    struct Case {
        const char* name;
        std::vector<RECT> rects;
        bool held;
    };
    const Case cases[] = {
        {"exactly 240000", {{0, 0, 600, 400}}, false},
        {"just above", {{0, 0, 601, 400}}, true},
        {"two corners of a 600 x 500 box", {{0, 0, 10, 10}, {590, 490, 600, 500}}, true},
        {"sides 2^32 - 1 apart", {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}}, true},
    };
    canvas->SetStretchRatio(1, 2, 1, 2);
    for (const Case& c : cases) {
        pxhost::advanceTestClock(100);
        canvas->FlushDirtyRegion();
        validate();
        pxhost::advanceTestClock(40);
        for (const RECT& r : c.rects) {
            dirty(r);
        }
        canvas->FlushDirtyRegion();
        EXPECT_EQ(invalid().empty(), c.held) << c.name;
        EXPECT_EQ(pxhost::activeTimers().size(), c.held ? 1u : 0u) << c.name;
        EXPECT_EQ(held().empty(), !c.held) << c.name;
        KillTimer(window, canvas->FlushTimerId());
        SetRectRgn(CanvasProbe::dirty(*canvas).Handle(), 0, 0, 0, 0);
        validate();
    }
}

// The tick count wraps after 49.7 days; the time since the last flush is an unsigned difference.
TEST_F(Flush, ThrottleSpansTheTickCountWrap) {
    pxhost::useTestClock(0xFFFFFFC0);
    canvas->SetStretchRatio(1, 2, 1, 2);
    canvas->FlushDirtyRegion();
    pxhost::advanceTestClock(80);
    dirty({0, 0, 600, 500});
    canvas->FlushDirtyRegion();
    EXPECT_TRUE(invalid().empty());
    const auto timers = pxhost::activeTimers();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].period, 20u);
    pxhost::advanceTestClock(20);
    EXPECT_EQ(pxhost::runMessageLoopOnce().timersRun, 1);
    EXPECT_EQ(painted, (std::vector<std::vector<RECT>>{{{0, 0, 600, 500}}}));
}

TEST_F(Flush, ReducedViewFlushes100MillisecondsApartAtOnce) {
    canvas->SetStretchRatio(1, 1, 2, 3);
    for (int round = 0; round < 3; ++round) {
        dirty({0, 0, 600, 500});
        canvas->FlushDirtyRegion();
        EXPECT_EQ(invalid(), (std::vector<RECT>{{0, 0, 600, 500}})) << round;
        EXPECT_TRUE(pxhost::activeTimers().empty()) << round;
        validate();
        pxhost::advanceTestClock(100);
    }
}

TEST_F(Flush, UnreducedFlushesLeaveTheLastFlushTime) {
    canvas->SetStretchRatio(1, 2, 1, 2);
    canvas->FlushDirtyRegion();
    canvas->SetStretchRatio(1, 1, 1, 1);
    pxhost::advanceTestClock(50);
    dirty({0, 0, 600, 500});
    canvas->FlushDirtyRegion();
    EXPECT_EQ(invalid(), (std::vector<RECT>{{0, 0, 600, 500}}));
    validate();

    canvas->SetStretchRatio(3, 4, 1, 1);
    pxhost::advanceTestClock(20);
    dirty({0, 0, 600, 500});
    canvas->FlushDirtyRegion();
    EXPECT_TRUE(invalid().empty());
    const auto timers = pxhost::activeTimers();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].period, 30u);
}

TEST_F(Flush, DeletingTheCanvasKillsItsPendingTimer) {
    canvas->SetStretchRatio(1, 2, 1, 2);
    canvas->FlushDirtyRegion();
    pxhost::advanceTestClock(10);
    dirty({0, 0, 600, 500});
    canvas->FlushDirtyRegion();
    ASSERT_EQ(pxhost::activeTimers().size(), 1u);
    canvas.reset();
    EXPECT_TRUE(pxhost::activeTimers().empty());
}

TEST_F(Flush, CopyFromDCDrawsMarksAndFlushes) {
    TestWindow source{8, 8};
    HDC sourceDC = GetDC(source);
    const RECT white{0, 0, 8, 8};
    SetBkColor(sourceDC, RGB(0xFF, 0xFF, 0xFF));
    ExtTextOutA(sourceDC, 0, 0, ETO_OPAQUE, &white, "", 0, nullptr);
    canvas->CopyFromDC(sourceDC, {20, 10, 24, 13});
    ReleaseDC(source, sourceDC);
    EXPECT_EQ(invalid(), (std::vector<RECT>{{20, 10, 24, 13}}));
    for (int y = 9; y <= 13; ++y) {
        for (int x = 19; x <= 24; ++x) {
            const bool inside = x >= 20 && x < 24 && y >= 10 && y < 13;
            const BYTE* p = canvas->layout().bits + y * canvas->layout().stride + x * 4;
            EXPECT_EQ(p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF, inside) << x << "," << y;
        }
    }
}

TEST(FlushWithoutWindow, DropsTheArea) {
    Canvas canvas;
    canvas.SetStretchRatio(1, 2, 1, 2);
    CanvasProbe::dirty(canvas).AddRect({0, 0, 600, 500});
    canvas.FlushDirtyRegion();
    EXPECT_TRUE(pxhost::regionRects(CanvasProbe::dirty(canvas).Handle()).empty());
    EXPECT_TRUE(pxhost::activeTimers().empty());
}

}  // namespace

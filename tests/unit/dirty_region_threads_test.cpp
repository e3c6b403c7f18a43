// The dirty region across threads: the decoding thread gathers rectangles and
// flushes after each message while the flush timer flushes on the window's
// thread. Built with ThreadSanitizer (the tsan preset, CTest label "threads"),
// a race between them fails the suite; in every build the window must end up
// invalid exactly where something was drawn, each area shifted by the origin
// once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "canvas_probe.h"
#include "lib_region/MSRgnEx.h"
#include "pixora/Canvas.h"
#include "posix/host.h"
#include "rect_compare.h"
#include "test_window.h"

namespace {

using pxtest::TestWindow;

constexpr int kRects = 20000;
constexpr int kPerRow = 200;
constexpr int kPerMessage = 64;

// Cell i of a grid of separate 1x1 rectangles, so that a lost one shows.
RECT cell(int i, int left, int top) {
    const int x = left + 2 * (i % kPerRow);
    const int y = top + 2 * (i / kPerRow);
    return RECT{x, y, x + 1, y + 1};
}

// A canvas gathers on the decoding thread while its flush timer takes the
// handle on the window's thread: nothing is lost, nothing is torn.
TEST(MSRgnEx, GatherAndHandleOnTwoThreads) {
    MSRgnEx region;
    std::atomic<bool> done{false};
    std::thread gatherer([&] {
        for (int i = 0; i < kRects; ++i) region.Gather(cell(i, 0, 0));
        done = true;
    });
    while (!done) region.Handle();
    gatherer.join();
    EXPECT_EQ(pxhost::regionRects(region.Handle()).size(), static_cast<std::size_t>(kRects));
}

// Draws kRects cells into canvas, flushing after every message as the screen
// decoder does, while flushTimer flushes on the calling thread as each
// message ends: the two flushes meet, and neither thread keeps the other
// from the region for long.
template <class Flush>
void drawWhileFlushing(Canvas& canvas, int left, int top, Flush flushTimer) {
    std::atomic<int> drawn{0};
    std::thread decoding([&] {
        for (int i = 0; i < kRects; ++i) {
            canvas.AddDirtyRect(cell(i, left, top));
            drawn.store(i + 1, std::memory_order_release);
            if (i % kPerMessage == kPerMessage - 1) canvas.FlushDirtyRegion();
        }
    });
    for (int due = kPerMessage; due < kRects; due += kPerMessage) {
        while (drawn.load(std::memory_order_acquire) < due) std::this_thread::yield();
        flushTimer();
    }
    decoding.join();
    canvas.FlushDirtyRegion();
}

// What the window must show invalid: every cell in window coordinates.
std::vector<RECT> expectedInvalid(const Canvas& canvas, int left, int top, POINT origin) {
    std::vector<RECT> cells;
    for (int i = 0; i < kRects; ++i) {
        RECT view = cell(i, left, top);
        canvas.StretchDirtyRect(view);
        cells.push_back({view.left - origin.x, view.top - origin.y, view.right - origin.x, view.bottom - origin.y});
    }
    MSRgnEx expected;
    expected.AddRects(cells.data(), cells.size());
    return pxhost::regionRects(expected.Handle());
}

TEST(DirtyRegionThreads, AFlushOnTheWindowsThreadLosesNothingAndShiftsOnce) {
    TestWindow window{500, 260};
    Canvas canvas;
    ASSERT_TRUE(canvas.Create(500, 260, 32, window, 0));
    ASSERT_TRUE(canvas.setRotate(0));
    canvas.SetOrigin(5, 3);
    // A few rounds: the old fault showed in about one run of three.
    for (int round = 0; round < 4; ++round) {
        ValidateRect(window, nullptr);
        drawWhileFlushing(canvas, 10, 10, [&] { canvas.FlushDirtyRegion(); });
        EXPECT_EQ(pxhost::invalidRects(window), expectedInvalid(canvas, 10, 10, {5, 3})) << round;
        EXPECT_TRUE(pxhost::regionRects(CanvasProbe::dirty(canvas).Handle()).empty()) << round;
    }
}

// Two screen decoders at a reduced view, each flushed on its own thread and
// by its own timer: the last flush time is shared by every canvas.
TEST(DirtyRegionThreads, ReducedViewsOfTwoCanvasesShareTheLastFlushTime) {
    TestWindow window{1000, 400};
    Canvas first;
    Canvas second;
    for (Canvas* canvas : {&first, &second}) {
        ASSERT_TRUE(canvas->Create(1000, 400, 32, window, 0));
        ASSERT_TRUE(canvas->setRotate(0));
        // Each canvas draws within a box below the throttle's area, so no flush waits for a timer.
        ASSERT_TRUE(canvas->SetStretchRatio(1, 2, 1, 2));
    }
    ValidateRect(window, nullptr);

    std::thread other([&] { drawWhileFlushing(second, 500, 10, [&] { second.FlushDirtyRegion(); }); });
    drawWhileFlushing(first, 10, 10, [&] { first.FlushDirtyRegion(); });
    other.join();

    MSRgnEx both;
    for (const std::vector<RECT>& part :
         {expectedInvalid(first, 10, 10, {0, 0}), expectedInvalid(second, 500, 10, {0, 0})}) {
        both.AddRects(part.data(), part.size());
    }
    EXPECT_EQ(pxhost::invalidRects(window), pxhost::regionRects(both.Handle()));
}

}  // namespace

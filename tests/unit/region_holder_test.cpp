/*
 * Checks that a region holder unites rectangles exactly and looks after its GDI handle, by reading
 * the region back as a list of rectangles. They go in singly, as an array, or gathered before the
 * handle is asked for. Tests that count live regions or combinations, or that end the process, are
 * built only off Windows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "death_test_output.h"
#include "lib_region/MSRgnEx.h"
#include "posix/host.h"
#include "rect_compare.h"

namespace {

TEST(MSRgnEx, StartsEmptyAndUnitesExactly) {
    MSRgnEx region;
    EXPECT_TRUE(pxhost::regionRects(region.Handle()).empty());
    EXPECT_EQ(region.AddRect({10, 20, 30, 40}), SIMPLEREGION);
    EXPECT_EQ(pxhost::regionRects(region.Handle()), (std::vector<RECT>{{10, 20, 30, 40}}));
    EXPECT_EQ(region.AddRect({40, 20, 50, 30}), COMPLEXREGION);
    // The list runs in bands from top to bottom, each from left to right. The second rectangle
    // ends at y = 30, so the first is split there.
    EXPECT_EQ(pxhost::regionRects(region.Handle()),
              (std::vector<RECT>{{10, 20, 30, 30}, {40, 20, 50, 30}, {10, 30, 30, 40}}));
}

#ifndef _WIN32  // Windows counts no live GDI objects by kind
TEST(MSRgnEx, AddsNoObjectsAndReleasesItsRegion) {
    const int before = pxhost::liveObjects().regions;
    {
        MSRgnEx region;
        EXPECT_EQ(pxhost::liveObjects().regions, before + 1);
        for (int i = 0; i < 5; ++i) {
            region.AddRect({i * 10, 0, i * 10 + 5, 5});
        }
        EXPECT_EQ(pxhost::liveObjects().regions, before + 1);
    }
    EXPECT_EQ(pxhost::liveObjects().regions, before);
}
#endif

#ifndef _WIN32  // Windows counts no region combinations
// Rectangles of one pass, in any order: the union AddRect would build, from
// a bounded number of combinations.
TEST(MSRgnEx, GatheredRectanglesUniteInFewCombinations) {
    MSRgnEx gathered;
    const std::uint64_t before = pxhost::regionCombinations();
    for (int i = 0; i < 16384; ++i) {
        // As 37 is odd, i * 37 modulo 16384 takes each value once, so the 128 by 128 grid is
        // filled in scattered order: i = 4 gives 148, so x = 20 and y = 1. Doubled coordinates
        // leave gaps, so no two rectangles merge.
        const int x = (i * 37) % 128;
        const int y = (i * 37) / 128 % 128;
        gathered.Gather({2 * x + 1, 2 * y, 2 * x, 2 * y + 1});  // edges given right to left
    }
    const std::vector<RECT> rects = pxhost::regionRects(gathered.Handle());
    EXPECT_LE(pxhost::regionCombinations() - before, 8u);
    std::vector<RECT> pixels;
    for (int i = 0; i < 16384; ++i) {
        pixels.push_back({2 * (i % 128), 2 * (i / 128), 2 * (i % 128) + 1, 2 * (i / 128) + 1});
    }
    EXPECT_EQ(rects, pixels);
}
#endif

TEST(MSRgnEx, AddRectsUnitesWithWhatIsThere) {
    MSRgnEx region;
    region.AddRect({0, 0, 4, 4});
    // The first touches the region and widens it to x = 6, the second stands apart, and the empty
    // third adds nothing.
    const RECT more[] = {{4, 0, 6, 4}, {10, 2, 12, 3}, {0, 0, 0, 0}};
    EXPECT_EQ(region.AddRects(more, 3), COMPLEXREGION);
    EXPECT_EQ(pxhost::regionRects(region.Handle()),
              (std::vector<RECT>{{0, 0, 6, 2}, {0, 2, 6, 3}, {10, 2, 12, 3}, {0, 3, 6, 4}}));
    EXPECT_EQ(region.AddRects(nullptr, 0), COMPLEXREGION);
}

#ifndef _WIN32  // assertFail's MessageBoxA is a real box on Windows that no test can answer
TEST(MSRgnExDeathTest, AFailedDeleteEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body deletes the handle early, so the holder's own delete at the end of the block fails
    // and sets off the assertion.
    EXPECT_DEATH(
        {
            pxtest::debugOutputToStderr();
            MSRgnEx region;
            DeleteObject(region.Handle());
        },
        "::DeleteObject\\(m_hRgn\\) at MSRgnEx\\.cpp:[0-9]+.*\\[Assertion failed!\\] ::DeleteObject\\(m_hRgn\\)");
}
#endif

}  // namespace

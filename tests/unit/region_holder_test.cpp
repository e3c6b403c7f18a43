#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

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
    EXPECT_EQ(pxhost::regionRects(region.Handle()),
              (std::vector<RECT>{{10, 20, 30, 30}, {40, 20, 50, 30}, {10, 30, 30, 40}}));
}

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

TEST(MSRgnExDeathTest, AFailedDeleteEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto toStderr = [](const char* text) { std::fputs(text, stderr); };
    EXPECT_DEATH(
        {
            pxhost::setDebugSink(toStderr);
            MSRgnEx region;
            DeleteObject(region.Handle());
        },
        "::DeleteObject\\(m_hRgn\\) at MSRgnEx\\.cpp:[0-9]+.*\\[Assertion failed!\\] ::DeleteObject\\(m_hRgn\\)");
}

}  // namespace

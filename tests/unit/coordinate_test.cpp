#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "pixora/Coordinate.h"
#include "rect_compare.h"

namespace {

using pxtest::LogCapture;

Coordinate coordinateFor(std::int32_t rotate, std::int32_t width, std::int32_t height) {
    Coordinate c;
    c.Set(rotate, width, height);
    return c;
}

TEST(CoordinateSet, LogsTheViewSizeTurnAndOffsets) {
    struct Case {
        std::int32_t rotate;
        const char* line;
    };
    const Case cases[] = {
        {0, "New rotate: 0, wh=1280,720, cos=1, sin=0, offset:0,0, inv-offset:0,0"},
        {1, "New rotate: 1, wh=720,1280, cos=0, sin=1, offset:0,1280, inv-offset:1280,0"},
        {2, "New rotate: 2, wh=1280,720, cos=-1, sin=0, offset:1280,720, inv-offset:1280,720"},
        {3, "New rotate: 3, wh=720,1280, cos=0, sin=-1, offset:720,0, inv-offset:0,720"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        coordinateFor(c.rotate, 1280, 720);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message, c.line);
        EXPECT_EQ(lines[0].level, 'I');
        EXPECT_EQ(lines[0].location.substr(0, lines[0].location.find(':')), "Coordinate.cpp");
    }
}

TEST(CoordinateSet, NoTurnIsTheIdentity) {
    const Coordinate c = coordinateFor(0, 1280, 720);
    for (const Matrix& m : {c.m_forward, c.m_inverse}) {
        EXPECT_EQ(std::vector<std::int32_t>({m.a, m.b, m.c, m.d, m.e, m.f}),
                  (std::vector<std::int32_t>{1, 0, 0, 1, 0, 0}));
    }
    const XFORM& x = c.m_xform;
    EXPECT_EQ(std::vector<float>({x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}),
              (std::vector<float>{1, 0, 0, 1, 0, 0}));
}

TEST(CoordinateSet, WorldTransformIsTheForwardMatrix) {
    for (std::int32_t r = 0; r < 4; ++r) {
        const Coordinate c = coordinateFor(r, 1280, 720);
        const Matrix& m = c.m_forward;
        const XFORM& x = c.m_xform;
        EXPECT_EQ(std::vector<float>({x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}),
                  (std::vector<float>{float(m.a), float(m.b), float(m.c), float(m.d), float(m.e), float(m.f)}))
            << r;
    }
}

TEST(TransformRect, QuarterTurnOfACorner) {
    const Coordinate c = coordinateFor(1, 1280, 720);
    EXPECT_EQ(TransformRect({0, 0, 10, 10}, c.m_forward), (RECT{0, 1270, 10, 1280}));
    EXPECT_EQ(TransformRect({0, 1270, 10, 1280}, c.m_inverse), (RECT{0, 0, 10, 10}));
}

TEST(TransformRect, HalfTurnMapsTheSurfaceOntoItself) {
    const Coordinate c = coordinateFor(2, 1280, 720);
    EXPECT_EQ(TransformRect({0, 0, 1280, 720}, c.m_forward), (RECT{0, 0, 1280, 720}));
    EXPECT_EQ(TransformRect({0, 0, 1280, 720}, c.m_inverse), (RECT{0, 0, 1280, 720}));
}

TEST(TransformRect, SwappedCornersComeOutNormalised) {
    const Coordinate c = coordinateFor(0, 100, 50);
    EXPECT_EQ(TransformRect({30, 40, 10, 20}, c.m_forward), (RECT{10, 20, 30, 40}));
}

TEST(TransformRect, OnASquareOneQuarterTurnForwardIsThreeBackward) {
    const Coordinate one = coordinateFor(1, 64, 64);
    const Coordinate three = coordinateFor(3, 64, 64);
    const Matrix& f = one.m_forward;
    const Matrix& i = three.m_inverse;
    EXPECT_EQ(std::vector<std::int32_t>({f.a, f.b, f.c, f.d, f.e, f.f}),
              std::vector<std::int32_t>({i.a, i.b, i.c, i.d, i.e, i.f}));
}

// Where canvas pixel (x, y) of a W x H surface appears in the view.
POINT viewPixel(std::int32_t rotate, std::int32_t w, std::int32_t h, std::int32_t x, std::int32_t y) {
    switch (rotate) {
    case 1:  // a quarter turn anticlockwise
        return {y, w - 1 - x};
    case 2:
        return {w - 1 - x, h - 1 - y};
    case 3:  // a quarter turn clockwise
        return {h - 1 - y, x};
    default:
        return {x, y};
    }
}

TEST(TransformRect, EveryPixelLandsWhereTheTurnPutsItAndComesBack) {
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{5, 3}, {3, 5}, {4, 4}};
    for (const auto& [w, h] : sizes) {
        for (std::int32_t r = 0; r < 4; ++r) {
            const Coordinate c = coordinateFor(r, w, h);
            for (std::int32_t y = 0; y <= h; ++y) {
                for (std::int32_t x = 0; x <= w; ++x) {
                    const POINT p{x, y};
                    const POINT back = TransformPoint(TransformPoint(p, c.m_forward), c.m_inverse);
                    EXPECT_TRUE(back.x == x && back.y == y) << r << " " << w << "x" << h << " " << x << "," << y;
                    if (x < w && y < h) {
                        const POINT v = viewPixel(r, w, h, x, y);
                        const RECT pixel{x, y, x + 1, y + 1};
                        EXPECT_EQ(TransformRect(pixel, c.m_forward), (RECT{v.x, v.y, v.x + 1, v.y + 1}))
                            << r << " " << w << "x" << h << " " << x << "," << y;
                        EXPECT_EQ(TransformRect({v.x, v.y, v.x + 1, v.y + 1}, c.m_inverse), pixel);
                    }
                }
            }
        }
    }
}

}  // namespace

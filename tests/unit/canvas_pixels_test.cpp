#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "canvas_probe.h"
#include "pixora/Canvas.h"
#include "posix/host.h"
#include "test_window.h"

namespace {

using pxtest::TestWindow;
using Bytes = std::vector<BYTE>;

constexpr int kWidth = 16;
constexpr int kHeight = 8;

// A 16 x 8 surface whose bytes all differ from their neighbours.
class CanvasBlock : public ::testing::Test {
protected:
    void build(int depth) {
        pxhost::setDisplayFormat(pxhost::DisplayFormat::TrueColour32);
        ASSERT_TRUE(canvas.Create(kWidth, kHeight, depth, window, 0));
        ASSERT_TRUE(canvas.setRotate(0));
        for (std::size_t i = 0; i < surfaceSize(); ++i) {
            canvas.layout().bits[i] = static_cast<BYTE>(i * 7 + 3);
        }
    }

    std::size_t surfaceSize() const { return static_cast<std::size_t>(canvas.layout().stride) * kHeight; }
    Bytes surface() const { return Bytes(canvas.layout().bits, canvas.layout().bits + surfaceSize()); }
    std::size_t offset(int x, int y) const {
        const CanvasLayout layout = canvas.layout();
        return static_cast<std::size_t>(y) * layout.stride + static_cast<std::size_t>(x) * layout.bytesPerPixel;
    }

    TestWindow window{64, 48};
    Canvas canvas;
};

class CanvasPixels : public CanvasBlock, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { build(GetParam()); }
};

TEST_P(CanvasPixels, PutAndGetRoundTrip) {
    const int bpp = canvas.layout().bytesPerPixel;
    const int line = 3 * bpp;
    const int srcStride = line + 5;
    Bytes source(static_cast<std::size_t>(srcStride) * 2);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<BYTE>(0x80 + i);
    }
    Bytes expected = surface();
    for (int row = 0; row < 2; ++row) {
        std::memcpy(&expected[offset(2, 1 + row)], &source[static_cast<std::size_t>(row) * srcStride], line);
    }
    ASSERT_TRUE(canvas.PutPixels(source.data(), 2, 1, 3, 2, srcStride));
    EXPECT_EQ(surface(), expected);

    Bytes packed(static_cast<std::size_t>(line) * 2, 0xEE);
    ASSERT_TRUE(canvas.GetPixels(packed.data(), 2, 1, 3, 2, 0));
    Bytes packedExpected(source.begin(), source.begin() + line);
    packedExpected.insert(packedExpected.end(), source.begin() + srcStride, source.begin() + srcStride + line);
    EXPECT_EQ(packed, packedExpected);

    Bytes strided(source.size(), 0xEE);
    ASSERT_TRUE(canvas.GetPixels(strided.data(), 2, 1, 3, 2, srcStride));
    for (std::size_t i = 0; i < strided.size(); ++i) {
        const bool inRow = i % srcStride < static_cast<std::size_t>(line);
        EXPECT_EQ(strided[i], inRow ? source[i] : 0xEE) << i;
    }
}

TEST_P(CanvasPixels, ZeroRowsCopyNothing) {
    const Bytes before = surface();
    const BYTE source[64] = {1};
    EXPECT_TRUE(canvas.PutPixels(source, 0, 0, 4, 0, 16));
    EXPECT_TRUE(canvas.PutPixels(source, 0, 0, 0, 3, 16));
    EXPECT_EQ(surface(), before);
    Bytes out(64, 0xEE);
    EXPECT_TRUE(canvas.GetPixels(out.data(), 0, 0, 4, 0, 0));
    EXPECT_TRUE(canvas.GetPixels(out.data(), kWidth, kHeight, 0, 0, 0));
    EXPECT_EQ(out, Bytes(64, 0xEE));
}

// Blocks that do not lie wholly inside the surface: nothing is read or written.
TEST_P(CanvasPixels, RectanglesOutsideTheSurfaceAreRefused) {
    struct Block {
        std::int32_t x, y, width, rows;
    };
    const Block blocks[] = {
        {-1, 0, 1, 1},      {0, -1, 1, 1},       {15, 0, 2, 1},        {0, 7, 1, 2},
        {0, 0, 17, 1},      {0, 0, 1, 9},        {0, 0, -1, 1},        {0, 0, 1, -1},
        {16, 0, 1, 1},      {0, 8, 1, 1},        {INT_MAX, 0, 1, 1},   {1, 0, INT_MAX, 1},
        {0, INT_MAX, 1, 1}, {0, 1, 1, INT_MAX},  {INT_MIN, 0, 4, 1},   {0, INT_MIN, 1, 4},
    };
    const Bytes before = surface();
    Bytes buffer(1024, 0x5A);
    for (const Block& b : blocks) {
        EXPECT_FALSE(canvas.PutPixels(buffer.data(), b.x, b.y, b.width, b.rows, 16))
            << b.x << "," << b.y << " " << b.width << "x" << b.rows;
        EXPECT_FALSE(canvas.GetPixels(buffer.data(), b.x, b.y, b.width, b.rows, 16))
            << b.x << "," << b.y << " " << b.width << "x" << b.rows;
    }
    EXPECT_EQ(surface(), before);
    EXPECT_EQ(buffer, Bytes(1024, 0x5A));
}

INSTANTIATE_TEST_SUITE_P(Depths, CanvasPixels, ::testing::Values(8, 16, 24, 32));

class CanvasArea : public CanvasBlock {
protected:
    void SetUp() override { build(32); }

    // What a copy within the surface must give, whatever the overlap.
    Bytes copied(const Bytes& before, const RECT& dst, POINT src) const {
        Bytes result = before;
        const std::size_t line = static_cast<std::size_t>(dst.right - dst.left) * 4;
        for (int row = 0; row < dst.bottom - dst.top; ++row) {
            std::memcpy(&result[offset(dst.left, dst.top + row)], &before[offset(src.x, src.y + row)], line);
        }
        return result;
    }
};

TEST_F(CanvasArea, CopiesInEveryOverlapDirection) {
    struct Case {
        RECT dst;
        POINT src;
    };
    const Case cases[] = {
        {{3, 1, 12, 6}, {1, 1}}, {{1, 1, 10, 6}, {3, 1}}, {{2, 2, 10, 7}, {2, 0}},
        {{2, 0, 10, 5}, {2, 2}}, {{4, 3, 16, 8}, {0, 0}}, {{0, 0, 12, 5}, {4, 3}},
        {{5, 2, 9, 6}, {5, 2}},  {{0, 0, 16, 8}, {0, 0}}, {{7, 3, 7, 6}, {0, 0}},
    };
    for (const Case& c : cases) {
        const Bytes before = surface();
        EXPECT_TRUE(canvas.CopyArea(c.dst, c.src));
        EXPECT_EQ(surface(), copied(before, c.dst, c.src))
            << c.dst.left << "," << c.dst.top << "," << c.dst.right << "," << c.dst.bottom << " from "
            << c.src.x << "," << c.src.y;
    }
}

TEST_F(CanvasArea, ShortFormSignExtends) {
    const Bytes before = surface();
    EXPECT_TRUE(canvas.CopyArea(std::int16_t{4}, std::int16_t{2}, std::int16_t{9}, std::int16_t{5},
                                std::int16_t{6}, std::int16_t{3}));
    EXPECT_EQ(surface(), copied(before, {4, 2, 9, 5}, {6, 3}));
    const Bytes after = surface();
    EXPECT_FALSE(canvas.CopyArea(std::int16_t{-1}, std::int16_t{0}, std::int16_t{4}, std::int16_t{4},
                                 std::int16_t{0}, std::int16_t{0}));
    EXPECT_FALSE(canvas.CopyArea(std::int16_t{0}, std::int16_t{0}, std::int16_t{4}, std::int16_t{4},
                                 std::int16_t{-32768}, std::int16_t{0}));
    EXPECT_EQ(surface(), after);
}

TEST_F(CanvasArea, RefusesRectanglesThatLeaveTheSurfaceOrTurnInsideOut) {
    struct Case {
        RECT dst;
        POINT src;
    };
    const Case cases[] = {
        {{10, 0, 17, 4}, {0, 0}},  {{0, 5, 4, 9}, {0, 0}},    {{-1, 0, 4, 4}, {0, 0}},
        {{0, -2, 4, 4}, {0, 0}},   {{0, 0, 4, 4}, {13, 0}},   {{0, 0, 4, 4}, {0, 5}},
        {{0, 0, 4, 4}, {-1, 0}},   {{0, 0, 4, 4}, {0, -1}},   {{8, 0, 4, 4}, {0, 0}},
        {{0, 6, 4, 2}, {0, 0}},    {{8, 2, 4, 6}, {10, 2}},   {{0, 0, INT_MAX, 4}, {0, 0}},
        {{INT_MIN, 0, 4, 4}, {0, 0}}, {{0, 0, 4, 4}, {INT_MAX, 0}}, {{2, 2, 2, 2}, {17, 0}},
    };
    const Bytes before = surface();
    for (const Case& c : cases) {
        EXPECT_FALSE(canvas.CopyArea(c.dst, c.src))
            << c.dst.left << "," << c.dst.top << "," << c.dst.right << "," << c.dst.bottom << " from "
            << c.src.x << "," << c.src.y;
    }
    EXPECT_EQ(surface(), before);
}

TEST_F(CanvasArea, FillRespectsTheClipRegion) {
    HRGN clip = CreateRectRgn(0, 0, 8, 8);
    HRGN corner = CreateRectRgn(12, 4, 16, 8);
    CombineRgn(clip, clip, corner, RGN_OR);
    ASSERT_NE(SelectClipRgn(CanvasProbe::bmpDC(canvas), clip), ERROR);
    DeleteObject(corner);
    DeleteObject(clip);

    const Bytes before = surface();
    EXPECT_TRUE(canvas.FillRegion(RGB(0x11, 0x22, 0x33), nullptr));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x < 8 || (x >= 12 && y >= 4);
            const BYTE* p = canvas.layout().bits + offset(x, y);
            const Bytes expected = inside ? Bytes{0x33, 0x22, 0x11} : Bytes(&before[offset(x, y)], &before[offset(x, y)] + 3);
            EXPECT_EQ(Bytes(p, p + 3), expected) << x << "," << y;
        }
    }
}

TEST_F(CanvasArea, FillOfARectangle) {
    const Bytes before = surface();
    const RECT rect{3, 2, 6, 4};
    EXPECT_TRUE(canvas.FillRegion(0, &rect));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 3 && x < 6 && y >= 2 && y < 4;
            const BYTE* p = canvas.layout().bits + offset(x, y);
            const Bytes expected = inside ? Bytes{0, 0, 0} : Bytes(&before[offset(x, y)], &before[offset(x, y)] + 3);
            EXPECT_EQ(Bytes(p, p + 3), expected) << x << "," << y;
        }
    }
}

TEST_F(CanvasArea, PaintToCopiesTheWholeSurface) {
    HDC dc = GetDC(window);
    const RECT dst{3, 2, 3 + kWidth, 2 + kHeight};
    EXPECT_TRUE(canvas.PaintTo(dc, &dst, nullptr));
    EXPECT_FALSE(canvas.PaintTo(nullptr, &dst, nullptr));
    ReleaseDC(window, dc);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 3 && x < 3 + kWidth && y >= 2 && y < 2 + kHeight;
            std::uint32_t expected = 0;
            if (inside) {
                const BYTE* p = canvas.layout().bits + offset(x - 3, y - 2);
                expected = std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
            }
            EXPECT_EQ(window.pixel(x, y), expected) << x << "," << y;
        }
    }
}

// The viewer's rectangles may have sides 2^32 - 1 apart; none of them lies in the window.
TEST_F(CanvasArea, PaintToRectanglesOfThe32BitLimitsDrawNothingInTheWindow) {
    const RECT limits{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    const RECT inside{0, 0, kWidth, kHeight};
    HDC dc = GetDC(window);
    EXPECT_FALSE(canvas.PaintTo(dc, &limits, &inside));
    EXPECT_FALSE(canvas.PaintTo(dc, &limits, &limits));
    ReleaseDC(window, dc);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(window.pixel(x, y), 0u) << x << "," << y;
        }
    }
}

TEST(CanvasWithoutSurface, RefusesEveryDrawing) {
    Canvas canvas;
    BYTE buffer[16] = {};
    EXPECT_FALSE(canvas.PutPixels(buffer, 0, 0, 0, 0, 0));
    EXPECT_FALSE(canvas.GetPixels(buffer, 0, 0, 0, 0, 0));
    EXPECT_FALSE(canvas.CopyArea(RECT{0, 0, 0, 0}, POINT{0, 0}));
    EXPECT_FALSE(canvas.FillRegion(0, nullptr));
    EXPECT_FALSE(canvas.Contains(0, 0, 0, 0));
}

}  // namespace

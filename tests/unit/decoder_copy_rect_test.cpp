#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "log_capture.h"
#include "pixora/Decoder.h"
#include "pixora/process_settings.h"
#include "raised_code.h"
#include "sender/copy_rect_message.h"
#include "test_canvas.h"

namespace {

using Pixels = std::vector<std::uint32_t>;
using pxtest::ByteStream;
using pxtest::raisedCode;

constexpr int WIDTH = 40;
constexpr int HEIGHT = 30;

class CopyRect : public testing::Test {
protected:
    CopyRect() {
        decoder.m_canvas = &target.canvas;
        decoder.m_stream = &stream;
        // Every pixel different, so that every misplaced copy shows.
        Pixels pattern(WIDTH * HEIGHT);
        for (int i = 0; i < WIDTH * HEIGHT; ++i) pattern[i] = 0x010000u * std::uint32_t(i) + 0x55u;
        EXPECT_TRUE(target.canvas.PutPixels(pattern.data(), 0, 0, WIDTH, HEIGHT, WIDTH * 4));
    }

    Pixels pixels() const {
        Pixels all(WIDTH * HEIGHT);
        EXPECT_TRUE(target.canvas.GetPixels(all.data(), 0, 0, WIDTH, HEIGHT, 0));
        return all;
    }

    // What moving the block under area by (dx, dy) with memmove makes of before.
    static Pixels moved(const Pixels& before, const RectHeader& area, int dx, int dy) {
        Pixels after = before;
        const int width = area.right - area.left;
        const int first = dy > 0 ? area.bottom - 1 : area.top;
        const int step = dy > 0 ? -1 : 1;
        for (int y = first; y >= area.top && y < area.bottom; y += step) {
            std::memmove(&after[y * WIDTH + area.left], &after[(y - dy) * WIDTH + area.left - dx], width * 4);
        }
        return after;
    }

    void send(const sender::CopyRect& message) { stream.append(message.payload); }

    pxtest::TestCanvas target{WIDTH, HEIGHT, 32};
    ByteStream stream;
    Decoder decoder;
};

struct Shift {
    std::int16_t dx;
    std::int16_t dy;
};

void PrintTo(const Shift& s, std::ostream* os) {
    *os << "(" << s.dx << ", " << s.dy << ")";
}

class CopyRectScroll : public CopyRect, public testing::WithParamInterface<Shift> {};

// A scrolled area sent as a grid of tiles, the sender's way: whatever the
// direction, every tile is copied before another overwrites its source.
TEST_P(CopyRectScroll, TilesMoveAsTheWholeAreaWould) {
    const Shift s = GetParam();
    const RectHeader area{10, 9, 28, 21};
    for (const auto& [tileWidth, tileHeight] : {std::pair{6, 4}, std::pair{18, 3}, std::pair{5, 12}}) {
        const Pixels before = pixels();
        send(sender::makeCopyRect(s.dx, s.dy, sender::tileArea(area, tileWidth, tileHeight)));
        CopyRectMessage header{};
        header.count = std::uint16_t(sender::tileArea(area, tileWidth, tileHeight).size());
        decoder.Decode(&header);

        EXPECT_EQ(pixels(), moved(before, area, s.dx, s.dy)) << tileWidth << "x" << tileHeight;
        EXPECT_EQ(target.dirtyRects(), (std::vector<RECT>{{10, 9, 28, 21}}));
        EXPECT_EQ(stream.remaining(), 0u);
        target.canvas.FlushDirtyRegion();
    }
}

// Rows of the order table: both diagonals, the axes, no shift; shifts below
// and above a tile's side.
INSTANTIATE_TEST_SUITE_P(Directions, CopyRectScroll,
                         testing::Values(Shift{2, 1}, Shift{-2, -1}, Shift{2, -1}, Shift{-2, 1}, Shift{0, 1},
                                         Shift{0, -1}, Shift{3, 0}, Shift{-3, 0}, Shift{0, 0}, Shift{7, 5},
                                         Shift{-7, 5}, Shift{7, -5}, Shift{-7, -5}));

// Two rectangles of one band, shifted right and up, need the right one copied
// first; the list names the left one first.
TEST_F(CopyRect, RightAndUpCopiesTheRightRectangleOfABandFirst) {
    const Pixels before = pixels();
    const RectHeader left{10, 10, 14, 14}, right{14, 10, 18, 14};
    send(sender::makeCopyRect(2, -1, {left, right}));
    CopyRectMessage header{};
    header.count = 2;
    decoder.Decode(&header);
    EXPECT_EQ(pixels(), moved(before, RectHeader{10, 10, 18, 14}, 2, -1));
}

TEST_F(CopyRect, ListIsReadWithOneCallIntoABufferThatOnlyGrows) {
    for (const int count : {3, 1, 5}) {
        const int reads = stream.reads();
        send(sender::makeCopyRect(0, 0, sender::tileArea(RectHeader{0, 0, std::int16_t(count), 1}, 1, 1)));
        CopyRectMessage header{};
        header.count = std::uint16_t(count);
        decoder.Decode(&header);
        EXPECT_EQ(stream.reads(), reads + 1);
        EXPECT_EQ(stream.remaining(), 0u);
    }
}

TEST_F(CopyRect, EmptyListReadsTheShiftAndChangesNothing) {
    const Pixels before = pixels();
    send(sender::makeCopyRect(3, 3, {}));
    CopyRectMessage header{};
    decoder.Decode(&header);
    EXPECT_EQ(stream.position(), 4u);
    EXPECT_EQ(pixels(), before);
    EXPECT_TRUE(target.dirtyRects().empty());
}

enum class Copied { None, First, Last };

struct Refusal {
    const char* name;
    Shift shift;
    RectHeader refused;
    Copied copied;  // the rectangle copied before the refused one in the decoder's order
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class CopyRectRefusal : public CopyRect, public testing::WithParamInterface<Refusal> {};

// The rectangles before the refused one stay copied and dirty; the one after
// it is not copied.
TEST_P(CopyRectRefusal, StopsAtTheRectangleThatLeavesTheCanvas) {
    const Refusal r = GetParam();
    const Shift s = r.shift;
    const RectHeader first{4, 4, 8, 6}, last{20, 20, 24, 22};
    send(sender::makeCopyRect(s.dx, s.dy, {first, r.refused, last}));
    const Pixels before = pixels();
    CopyRectMessage header{};
    header.count = 3;

    pxtest::LogCapture log;
    EXPECT_EQ(raisedCode([&] { decoder.Decode(&header); }), PIXORA_E_INVALID_DATA);
    EXPECT_EQ(stream.remaining(), 0u);
    if (r.copied == Copied::None) {
        EXPECT_EQ(pixels(), before);
        EXPECT_TRUE(target.dirtyRects().empty());
    } else {
        const RectHeader copied = r.copied == Copied::First ? first : last;
        EXPECT_EQ(pixels(), moved(before, copied, s.dx, s.dy));
        EXPECT_EQ(target.dirtyRects(),
                  (std::vector<RECT>{{copied.left, copied.top, copied.right, copied.bottom}}));
    }
    const auto messages = log.messages('E');
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "Invalid rect(" + std::to_string(r.refused.left) + ", " +
                               std::to_string(r.refused.top) + " ~ " + std::to_string(r.refused.right) +
                               ", " + std::to_string(r.refused.bottom) + ")");
    EXPECT_NE(messages[1].find(",0): excode=0x8007007b, "), std::string::npos) << messages[1];
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, CopyRectRefusal,
    testing::Values(Refusal{"DestinationPastTheRight", {-1, 0}, {36, 10, 41, 12}, Copied::First},
                    Refusal{"DestinationPastTheBottom", {0, -1}, {10, 18, 12, 31}, Copied::First},
                    Refusal{"DestinationAboveTheTop", {-1, -1}, {10, -1, 12, 2}, Copied::None},
                    Refusal{"SourceLeftOfTheCanvas", {3, -1}, {2, 10, 6, 12}, Copied::First},
                    Refusal{"SourceBelowTheCanvas", {-1, -4}, {10, 19, 12, 27}, Copied::First},
                    Refusal{"SourceLeftOfTheCanvasBackward", {2, 1}, {1, 10, 4, 12}, Copied::Last},
                    Refusal{"RightBeforeLeft", {-1, 0}, {12, 10, 10, 12}, Copied::First},
                    // Side by side with the first under a vertical shift: the
                    // two go as one copy only when both stay inside.
                    Refusal{"BesideTheFirstPastTheRight", {0, -1}, {8, 4, 41, 6}, Copied::First},
                    Refusal{"BesideTheFirstRightBeforeLeft", {0, -1}, {8, 4, 6, 6}, Copied::First},
                    Refusal{"BottomBeforeTop", {-1, 0}, {10, 12, 12, 10}, Copied::First}),
    [](const auto& row) { return std::string(row.param.name); });

// A rectangle whose right lies before its left is refused even where the
// one copied after it (a shift down goes from the end of the list) would
// close the gap to a rectangle inside the canvas.
TEST_F(CopyRect, MalformedRectangleIsNotJoinedWithItsNeighbour) {
    const Pixels before = pixels();
    send(sender::makeCopyRect(0, 1, {RectHeader{2, 20, 10, 22}, RectHeader{10, 20, 5, 22}}));
    CopyRectMessage header{};
    header.count = 2;
    pxtest::LogCapture log;
    EXPECT_EQ(raisedCode([&] { decoder.Decode(&header); }), PIXORA_E_INVALID_DATA);
    EXPECT_EQ(pixels(), before);
    EXPECT_TRUE(target.dirtyRects().empty());
    ASSERT_FALSE(log.messages('E').empty());
    EXPECT_EQ(log.messages('E')[0], "Invalid rect(10, 20 ~ 5, 22)");
}

TEST_F(CopyRect, FailedReadOfTheListCopiesNothing) {
    const Pixels before = pixels();
    send(sender::makeCopyRect(1, 1, {RectHeader{5, 5, 9, 9}, RectHeader{10, 5, 12, 9}}));
    stream.failAt(19);
    CopyRectMessage header{};
    header.count = 2;
    EXPECT_EQ(raisedCode([&] { decoder.Decode(&header); }), PIXORA_E_READ_FAILED);
    EXPECT_EQ(pixels(), before);
    EXPECT_TRUE(target.dirtyRects().empty());
}

// Source points are worked out in 16 bits: on a canvas wider than 32767
// pixels, x = 100 shifted by -32700 names x = -32736, off the canvas, and not
// x = 32800, which would lie on it.
TEST(CopyRectSourcePoint, WrapsIn16Bits) {
    constexpr int wide = 33000;
    pxtest::TestCanvas target{wide, 1, 8};
    ASSERT_TRUE(target.created);
    std::vector<std::uint8_t> row(wide);
    for (int x = 0; x < wide; ++x) row[x] = std::uint8_t(x * 7 + 1);
    ASSERT_TRUE(target.canvas.PutPixels(row.data(), 0, 0, wide, 1, wide));
    ByteStream stream;
    stream.append(sender::makeCopyRect(-32700, 0, {RectHeader{100, 0, 110, 1}}).payload);
    Decoder decoder;
    decoder.m_canvas = &target.canvas;
    decoder.m_stream = &stream;
    CopyRectMessage header{};
    header.count = 1;

    pxtest::LogCapture log;
    EXPECT_EQ(raisedCode([&] { decoder.Decode(&header); }), PIXORA_E_INVALID_DATA);
    EXPECT_EQ(target.pixels(), row);
    ASSERT_FALSE(log.messages('E').empty());
    EXPECT_EQ(log.messages('E')[0], "Invalid rect(100, 0 ~ 110, 1)");
}

TEST(CopyRectBuilder, ListsTheRectanglesByTopThenLeft) {
    const sender::CopyRect message = sender::makeCopyRect(
        -2, 0x1234, {RectHeader{5, 3, 6, 4}, RectHeader{1, 3, 2, 4}, RectHeader{0, -1, 1, 0}});
    EXPECT_EQ(message.header.count, 3);
    EXPECT_EQ(message.payload,
              (std::vector<std::uint8_t>{0xFE, 0xFF, 0x34, 0x12,                 // dx, dy
                                         0,    0,    0xFF, 0xFF, 1, 0, 0, 0,     // (0, -1 ~ 1, 0)
                                         1,    0,    3,    0,    2, 0, 4, 0,     // (1, 3 ~ 2, 4)
                                         5,    0,    3,    0,    6, 0, 4, 0}));  // (5, 3 ~ 6, 4)
}

}  // namespace

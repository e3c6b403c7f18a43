#include "pixora/cursor_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pixora/PixoraMobile.h"
#include "posix/host.h"
#include "raised_code.h"
#include "win32.h"
#include "under_wine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& bytes, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(std::uint32_t(value) >> (8 * i)));
}

Bytes stateHeader(std::int32_t capacity, std::int32_t owns, std::int32_t next, std::int32_t records) {
    Bytes bytes;
    put32(bytes, capacity);
    put32(bytes, owns);
    put32(bytes, next);
    put32(bytes, records);
    return bytes;
}

struct Shape {
    std::uint8_t slot = 0;
    std::uint8_t bits = 0;
    std::uint8_t hotspotX = 0;
    std::uint8_t hotspotY = 0;
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint16_t colours = 0;
    std::uint8_t bottomUp = 0;
    std::uint8_t compression = BI_RGB;
    Bytes data;
    int lengthDelta = 0;  // added to the recorded data length
};

void appendShape(Bytes& record, const Shape& s) {
    const auto length = std::uint16_t(int(s.data.size()) + s.lengthDelta);
    const Bytes header{std::uint8_t(length), std::uint8_t(length >> 8), s.slot, s.bits, s.hotspotX, s.hotspotY,
                       s.width, s.height, std::uint8_t(s.colours), std::uint8_t(s.colours >> 8), s.bottomUp,
                       s.compression};
    record.insert(record.end(), header.begin(), header.end());
    record.insert(record.end(), s.data.begin(), s.data.end());
}

Bytes stateWith(std::int32_t capacity, const std::vector<Shape>& shapes) {
    Bytes record = stateHeader(capacity, 1, 0, std::int32_t(shapes.size()));
    for (const Shape& s : shapes) appendShape(record, s);
    return record;
}

// A 32-pixel-wide monochrome shape: every 4-byte row starts with its row number.
Shape monochrome(std::uint8_t slot, std::uint8_t rows, std::uint8_t bottomUp = 0) {
    Shape s;
    s.slot = slot;
    s.hotspotX = 3;
    s.hotspotY = 5;
    s.width = 32;
    s.height = rows;
    s.bottomUp = bottomUp;
    for (int row = 0; row < rows; ++row) {
        const Bytes bytes{std::uint8_t(row), 0x0F, 0x80, std::uint8_t(0xFF - row)};
        s.data.insert(s.data.end(), bytes.begin(), bytes.end());
    }
    return s;
}

// One value per pixel, most significant bit first, of a row of packed bits.
std::vector<BYTE> rowBits(const std::uint8_t* row, int width) {
    std::vector<BYTE> bits;
    for (int x = 0; x < width; ++x) bits.push_back((row[x / 8] >> (7 - x % 8)) & 1);
    return bits;
}

std::vector<BYTE> planeBits(const Bytes& data, int firstRow, int rows, int rowBytes, int width, bool reversed) {
    std::vector<BYTE> bits;
    for (int y = 0; y < rows; ++y) {
        const int row = reversed ? firstRow + rows - 1 - y : firstRow + y;
        const auto one = rowBits(data.data() + row * rowBytes, width);
        bits.insert(bits.end(), one.begin(), one.end());
    }
    return bits;
}

HCURSOR newCursor() {
    static const BYTE planes[2 * 32 * 4] = {};
    return CreateCursor(nullptr, 0, 0, 32, 32, planes, planes + 32 * 4);
}

#ifndef _WIN32  // Windows counts no live GDI objects by kind
int liveCursors() { return pxhost::liveObjects().cursors; }
#endif

TEST(CursorCache, FreshCacheStateIsItsHeader) {
    cursor::Cache cache(1, 20);
    EXPECT_EQ(cache.GetState(nullptr, 0), 16);

    Bytes shortBuffer(15, 0xAA);
    EXPECT_EQ(cache.GetState(shortBuffer.data(), 15), 16);
    EXPECT_EQ(shortBuffer, Bytes(15, 0xAA));

    Bytes state(16, 0xAA);
    EXPECT_EQ(cache.GetState(state.data(), 16), 16);
    EXPECT_EQ(state, (Bytes{20, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(CursorCache, SizeQueryCountsCursorsButOnlyTheHeaderIsWritten) {
    cursor::Cache cache(1, 20);
    const Bytes record = stateWith(20, {monochrome(2, 64), monochrome(7, 64)});
    ASSERT_TRUE(cache.SetState(record.data(), std::int32_t(record.size()), nullptr));
    const std::int32_t need = 16 + 4240 * 2;
    EXPECT_EQ(cache.GetState(nullptr, 0), need);

    Bytes buffer(need, 0xAA);
    EXPECT_EQ(cache.GetState(buffer.data(), need - 1), need);
    EXPECT_EQ(buffer, Bytes(need, 0xAA));

    EXPECT_EQ(cache.GetState(buffer.data(), need), 16);
    Bytes expected(need, 0xAA);
    const Bytes header = stateHeader(20, 1, 0, 0);
    std::copy(header.begin(), header.end(), expected.begin());
    EXPECT_EQ(buffer, expected);
}

TEST(CursorCache, HeaderOnlyStateRestoresEmptySlots) {
    cursor::Cache cache(1, 4);
    const Bytes record = stateHeader(20, 1, 0, 0);
    EXPECT_TRUE(cache.SetState(record.data(), 16, nullptr));
    EXPECT_EQ(cache.capacity(), 20);
    for (std::int32_t slot = 0; slot < 20; ++slot) EXPECT_EQ(cache.Get(slot), nullptr);

    Bytes state(16);
    EXPECT_EQ(cache.GetState(state.data(), 16), 16);
    EXPECT_EQ(state, record);
}

TEST(CursorCache, ExtraByteAfterTheRecordsFailsButKeepsTheCursors) {
    cursor::Cache cache(1, 20);
    Bytes record = stateWith(20, {monochrome(4, 64)});
    record.push_back(0);
    EXPECT_FALSE(cache.SetState(record.data(), std::int32_t(record.size()), nullptr));
    EXPECT_NE(cache.Get(4), nullptr);
}

TEST(CursorCache, MissingOrTruncatedStateChangesNothing) {
    cursor::Cache cache(1, 20);
    const Bytes record = stateWith(20, {monochrome(1, 64)});
    ASSERT_TRUE(cache.SetState(record.data(), std::int32_t(record.size()), nullptr));
    HCURSOR kept = cache.Get(1);

    EXPECT_FALSE(cache.SetState(nullptr, 16, nullptr));
    EXPECT_FALSE(cache.SetState(record.data(), 0, nullptr));
    EXPECT_FALSE(cache.SetState(record.data(), 15, nullptr));
    // Capacities outside 0 to 4096: no record of shapes can justify them.
    for (const std::int32_t capacity : {-1, cursor::Cache::kMaxCapacity + 1, 0x7FFFFFFF}) {
        const Bytes header = stateHeader(capacity, 1, 0, 0);
        EXPECT_FALSE(cache.SetState(header.data(), 16, nullptr)) << capacity;
    }
    EXPECT_EQ(cache.capacity(), 20);
    EXPECT_EQ(cache.Get(1), kept);

    const Bytes largest = stateHeader(cursor::Cache::kMaxCapacity, 1, 0, 0);
    EXPECT_TRUE(cache.SetState(largest.data(), 16, nullptr));
    EXPECT_EQ(cache.capacity(), 4096);
}

class MonochromeRowOrder : public testing::TestWithParam<std::uint8_t> {};

TEST_P(MonochromeRowOrder, BuildsTheMasksTopRowFirst) {
    const bool bottomUp = GetParam() != 0;
    const Shape shape = monochrome(0, 64, GetParam());
    ASSERT_EQ(shape.data.size(), 256u);
    cursor::Cache cache(1, 20);
    const Bytes record = stateWith(20, {shape});
    ASSERT_TRUE(cache.SetState(record.data(), std::int32_t(record.size()), nullptr));

    pxhost::CursorShape made;
    ASSERT_TRUE(pxhost::cursorShape(cache.Get(0), &made));
    EXPECT_FALSE(made.icon);
    EXPECT_EQ(made.width, 32);
    EXPECT_EQ(made.height, 32);
    EXPECT_EQ(made.hotspotX, 3);
    EXPECT_EQ(made.hotspotY, 5);
    EXPECT_EQ(made.colourBits, 0);
    // Bottom-up: the last record row is the top of the AND mask.
    EXPECT_EQ(made.andMask, planeBits(shape.data, bottomUp ? 32 : 0, 32, 4, 32, bottomUp));
    EXPECT_EQ(made.xorMask, planeBits(shape.data, bottomUp ? 0 : 32, 32, 4, 32, bottomUp));
}

INSTANTIATE_TEST_SUITE_P(Orders, MonochromeRowOrder, testing::Values(0, 1));

// Record rows are padded to 32 bits, the planes CreateCursor reads to 16:
// widths whose two paddings differ come out as sent.
class MonochromeWidth : public testing::TestWithParam<std::uint8_t> {};

TEST_P(MonochromeWidth, KeepsEveryRowsOwnBits) {
    const std::uint8_t width = GetParam();
    const int rowBytes = ((width + 7) / 8 + 3) & ~3;
    Shape shape;
    shape.width = width;
    shape.height = 8;
    for (int i = 0; i < 8 * rowBytes; ++i) shape.data.push_back(std::uint8_t(i * 37 + 11));
    cursor::Cache cache(1, 20);
    const Bytes record = stateWith(20, {shape});
    ASSERT_TRUE(cache.SetState(record.data(), std::int32_t(record.size()), nullptr));
    pxhost::CursorShape made;
    ASSERT_TRUE(pxhost::cursorShape(cache.Get(0), &made));
    EXPECT_EQ(made.andMask, planeBits(shape.data, 0, 4, rowBytes, width, false));
    EXPECT_EQ(made.xorMask, planeBits(shape.data, 4, 4, rowBytes, width, false));
}

INSTANTIATE_TEST_SUITE_P(Widths, MonochromeWidth, testing::Values(1, 16, 17, 32, 40, 48, 255));

struct ColourCase {
    const char* name;
    std::uint8_t bits;
    std::uint8_t width;
    std::uint8_t height;
    std::uint8_t bottomUp;
};

bool paletted(const ColourCase& c) { return c.bits <= 8; }

// Pixel (x, y) of the record, counted from the top.
COLORREF recordColour(const ColourCase& c, int x, int y) {
    if (!paletted(c)) return RGB(x * 8, y * 8, x + y);
    return (x + y) % 3 == 0 ? RGB(0x10, 0x20, 0x30) : RGB(0xF0, 0xE0, 0xD0);
}

// The same pixel as the record stores it: blue, green, red, or a table index.
std::uint32_t storedPixel(const ColourCase& c, int x, int y) {
    const COLORREF colour = recordColour(c, x, y);
    if (paletted(c)) return colour == RGB(0xF0, 0xE0, 0xD0) ? 1 : 0;
    return GetBValue(colour) | GetGValue(colour) << 8 | GetRValue(colour) << 16;
}

BYTE recordMask(int x, int y) { return BYTE((x * 3 + y) % 5 == 0); }

void setPixel(Bytes& bytes, std::size_t rowStart, int x, int bits, std::uint32_t value) {
    if (bits == 1) {
        const auto bit = std::uint8_t(0x80 >> (x % 8));
        std::uint8_t& byte = bytes[rowStart + std::size_t(x / 8)];
        byte = std::uint8_t(value ? byte | bit : byte & ~bit);
        return;
    }
    for (int i = 0; i < bits / 8; ++i) bytes[rowStart + std::size_t(x * bits / 8 + i)] = std::uint8_t(value >> (8 * i));
}

int colourRowBytes(const ColourCase& c) { return (c.bits * c.width / 8 + 3) & ~3; }

// Pixels a record row holds: its byte count drops a partial last byte.
int recordWidth(const ColourCase& c) { return std::min<int>(c.width, colourRowBytes(c) * 8 / c.bits); }

Shape colourShape(const ColourCase& c) {
    Shape s;
    s.bits = c.bits;
    s.hotspotX = 7;
    s.hotspotY = 9;
    s.width = c.width;
    s.height = c.height;
    s.bottomUp = c.bottomUp;
    const std::size_t colourRow = std::size_t(colourRowBytes(c));
    const std::size_t maskRow = std::size_t(((c.width + 7) / 8 + 3) & ~3);
    // Row padding holds garbage that must not reach the bitmaps.
    Bytes colours(colourRow * c.height, 0xA5);
    Bytes mask(maskRow * c.height, 0x5A);
    for (int row = 0; row < c.height; ++row) {
        const int y = c.bottomUp ? c.height - 1 - row : row;
        for (int x = 0; x < recordWidth(c); ++x) setPixel(colours, row * colourRow, x, c.bits, storedPixel(c, x, y));
        for (int x = 0; x < c.width; ++x) setPixel(mask, row * maskRow, x, 1, recordMask(x, y));
    }
    s.data = colours;
    if (paletted(c)) {
        s.colours = 2;
        const Bytes table{0x30, 0x20, 0x10, 0, 0xD0, 0xE0, 0xF0, 0};
        s.data.insert(s.data.end(), table.begin(), table.end());
    }
    s.data.insert(s.data.end(), mask.begin(), mask.end());
    return s;
}

class ColourShape : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourShape, IsPlacedTopLeftInABitmapOfAtLeast32) {
    const ColourCase c = GetParam();
#ifndef _WIN32  // Windows counts no live GDI objects by kind
    const pxhost::LiveObjects before = pxhost::liveObjects();
#endif
    cursor::Cache cache(1, 20);
    const Bytes record = stateWith(20, {colourShape(c)});
    ASSERT_TRUE(cache.SetState(record.data(), std::int32_t(record.size()), nullptr));

    pxhost::CursorShape made;
    ASSERT_TRUE(pxhost::cursorShape(cache.Get(0), &made));
    const int width = c.width > 32 ? c.width : 32;
    const int height = c.height > 32 ? c.height : 32;
    EXPECT_FALSE(made.icon);
    EXPECT_EQ(made.width, width);
    EXPECT_EQ(made.height, height);
    EXPECT_EQ(made.hotspotX, 7);
    EXPECT_EQ(made.hotspotY, 9);
    // Wine keeps 1- and 8-bit colour bitmaps of a cursor in 32 bits (measured).
    if (!pxtest::underWine() || c.bits >= 16) {
        EXPECT_EQ(made.colourBits, c.bits);
    }
    const COLORREF zero = paletted(c) ? RGB(0x10, 0x20, 0x30) : 0;
    std::vector<COLORREF> colours;
    std::vector<BYTE> mask;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inRecord = x < c.width && y < c.height;
            colours.push_back(inRecord && x < recordWidth(c) ? recordColour(c, x, y) : zero);
            mask.push_back(inRecord ? recordMask(x, y) : 1);
        }
    }
    EXPECT_EQ(made.colours, colours);
    EXPECT_EQ(made.andMask, mask);

#ifndef _WIN32
    const pxhost::LiveObjects after = pxhost::liveObjects();
    EXPECT_EQ(after.dcs, before.dcs);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ColourShape,
    testing::Values(ColourCase{"TopDown16", 32, 16, 16, 0}, ColourCase{"BottomUp16", 32, 16, 16, 1},
                    ColourCase{"Wide40", 32, 40, 20, 0}, ColourCase{"OneBitOddWidth", 1, 33, 8, 0},
                    ColourCase{"EightBitPaddedRows", 8, 10, 12, 1}),
    [](const testing::TestParamInfo<ColourCase>& row) { return std::string(row.param.name); });

struct HostileCase {
    const char* name;
    Bytes record;
    std::uint8_t keptSlot;  // a sound record after the hostile one, 255 when the walk cannot go on
};

Bytes withFollower(std::int32_t capacity, Shape hostile) {
    return stateWith(capacity, {std::move(hostile), monochrome(9, 64)});
}

Shape tallBottomUpMonochrome() { return monochrome(0, 255, 1); }

Shape colourShort() {
    Shape s = colourShape(ColourCase{"", 32, 16, 16, 0});
    s.data.resize(s.data.size() - 1);
    return s;
}

Shape monochromeShort() {
    Shape s = monochrome(0, 64);
    s.data.resize(100);
    return s;
}

Shape runsPastLength() {
    Shape s = monochrome(0, 64);
    s.lengthDelta = 1;
    return s;
}

Bytes truncatedHeader() {
    Bytes record = stateHeader(20, 1, 0, 1);
    record.insert(record.end(), {0, 0, 0, 0, 32});
    return record;
}

Bytes moreRecordsThanGiven() {
    Bytes record = stateWith(20, {monochrome(9, 64)});
    record[12] = 3;
    return record;
}

class HostileCursorState : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileCursorState, IsSkippedWithinItsBounds) {
    const HostileCase& c = GetParam();
#ifndef _WIN32  // Windows counts no live GDI objects by kind
    const int before = liveCursors();
#endif
    {
        cursor::Cache cache(1, 20);
        EXPECT_FALSE(cache.SetState(c.record.data(), std::int32_t(c.record.size()), nullptr));
        for (std::int32_t slot = 0; slot < cache.capacity(); ++slot)
            EXPECT_EQ(cache.Get(slot) != nullptr, slot == c.keptSlot) << "slot " << slot;
    }
#ifndef _WIN32
    EXPECT_EQ(liveCursors(), before);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Records, HostileCursorState,
    testing::Values(HostileCase{"SlotAtCapacity", withFollower(10, monochrome(10, 64)), 9},
                    HostileCase{"SlotFarBeyondCapacity", withFollower(10, monochrome(254, 64)), 9},
                    HostileCase{"BottomUpRowsBeyondTheWorkBuffer", withFollower(20, tallBottomUpMonochrome()), 9},
                    HostileCase{"MonochromeDataShorterThanItsRows", withFollower(20, monochromeShort()), 9},
                    HostileCase{"ColourDataShorterThanItsRows", withFollower(20, colourShort()), 9},
                    HostileCase{"DataRunsPastLength", stateWith(20, {runsPastLength()}), 255},
                    HostileCase{"HeaderRunsPastLength", truncatedHeader(), 255},
                    HostileCase{"MoreRecordsThanGiven", moreRecordsThanGiven(), 9}),
    [](const testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.name); });

TEST(CursorCache, TopDownMonochromeNeedsNoWorkBuffer) {
    cursor::Cache cache(1, 20);
    const Bytes record = stateWith(20, {monochrome(0, 255)});
    EXPECT_TRUE(cache.SetState(record.data(), std::int32_t(record.size()), nullptr));
    EXPECT_NE(cache.Get(0), nullptr);
}

#ifndef _WIN32  // Windows counts no live GDI objects by kind
TEST(CursorCache, ResetDestroysOwnedCursorsOnly) {
    const int before = liveCursors();
    const Bytes owning = stateWith(20, {monochrome(0, 64), monochrome(1, 64)});
    cursor::Cache cache(1, 20);
    ASSERT_TRUE(cache.SetState(owning.data(), std::int32_t(owning.size()), nullptr));
    EXPECT_EQ(liveCursors(), before + 2);
    cache.Reset(cache.capacity());
    EXPECT_EQ(liveCursors(), before);
    EXPECT_EQ(cache.Get(0), nullptr);

    cursor::Cache lending(0, 20);
    HCURSOR first = newCursor();
    HCURSOR second = newCursor();
    lending.Add(first);
    lending.Add(second);
    lending.Reset(20);
    EXPECT_EQ(liveCursors(), before + 2);
    DestroyCursor(first);
    DestroyCursor(second);
}

// Nothing outside the cache ever sees a cursor it built: a record that says
// the cache does not own its cursors left every one of them alive for good,
// the replaced ones too (a hostile record of a few megabytes made thousands).
TEST(CursorCache, CursorsBuiltFromARecordThatLendsAreDestroyedWithTheirSlots) {
    const int before = liveCursors();
    Bytes lending = stateWith(20, {monochrome(0, 64), monochrome(0, 64), monochrome(1, 64)});
    lending[4] = 0;
    {
        cursor::Cache cache(1, 20);
        ASSERT_TRUE(cache.SetState(lending.data(), std::int32_t(lending.size()), nullptr));
        EXPECT_EQ(liveCursors(), before + 2);
        cache.Reset(20);
        EXPECT_EQ(liveCursors(), before);
        ASSERT_TRUE(cache.SetState(lending.data(), std::int32_t(lending.size()), nullptr));
        Bytes state(std::size_t(cache.GetState(nullptr, 0)));
        ASSERT_EQ(cache.GetState(state.data(), std::int32_t(state.size())), 16);
        EXPECT_EQ(state[4], 0) << "the record's owns flag is kept for the next snapshot";
    }
    EXPECT_EQ(liveCursors(), before);
}

TEST(CursorCache, RecordForAnOccupiedSlotReplacesItsCursor) {
    const int before = liveCursors();
    cursor::Cache cache(1, 20);
    const Bytes record = stateWith(20, {monochrome(3, 64), monochrome(3, 64)});
    EXPECT_TRUE(cache.SetState(record.data(), std::int32_t(record.size()), nullptr));
    EXPECT_EQ(liveCursors(), before + 1);
}
#endif

TEST(CursorCache, SlotsThatCannotBeAllocatedRaiseCode8) {
    cursor::Cache cache(1, 20);
    EXPECT_EQ(pxtest::raisedCode([&] { cache.Reset(-1); }), 8u);
    EXPECT_EQ(cache.capacity(), 0);
}

#ifndef _WIN32  // Windows counts no live GDI objects by kind
TEST(CursorCache, AddFillsEmptySlotsThenReplacesInTurn) {
    const int before = liveCursors();
    {
        cursor::Cache cache(1, 2);
        HCURSOR a = newCursor();
        HCURSOR b = newCursor();
        HCURSOR c = newCursor();
        HCURSOR d = newCursor();
        EXPECT_EQ(cache.Add(a), 0);
        EXPECT_EQ(cache.Add(b), 1);
        EXPECT_EQ(cache.Add(c), 0);
        EXPECT_EQ(liveCursors(), before + 3);
        EXPECT_EQ(cache.Find(c), 0);
        EXPECT_EQ(cache.Find(b), 1);
        EXPECT_EQ(cache.Find(d), -1);
        EXPECT_EQ(cache.Find(nullptr), 255);
        EXPECT_EQ(cache.Add(d), 1);
        EXPECT_EQ(cache.Get(0), c);
        EXPECT_EQ(cache.Get(1), d);
        EXPECT_EQ(cache.Get(2), nullptr);
        EXPECT_EQ(cache.Get(-1), nullptr);
        EXPECT_EQ(cache.Get(255), nullptr);
    }
    EXPECT_EQ(liveCursors(), before);
}
#endif

TEST(CursorCache, RestoredNextSlotIsTrustedOnlyWithinTheSlots) {
    cursor::Cache cache(1, 20);
    const Bytes record = stateHeader(2, 1, 9, 0);
    ASSERT_TRUE(cache.SetState(record.data(), 16, nullptr));
    EXPECT_EQ(cache.Add(newCursor()), 0);
    EXPECT_EQ(cache.Add(newCursor()), 1);
    EXPECT_EQ(cache.Add(newCursor()), 0);
}

TEST(CursorCache, AddWithoutSlotsKeepsNothing) {
    cursor::Cache cache(1, 0);
    HCURSOR a = newCursor();
    EXPECT_EQ(cache.Add(a), -1);
    EXPECT_EQ(cache.Find(a), -1);
    DestroyCursor(a);
}

}  // namespace

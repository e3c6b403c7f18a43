#include "pixora/cache/TileCache.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"

namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

Bytes stateOf(const TileCache& cache) {
    Bytes state(std::size_t(cache.getCacheState(nullptr, 0)));
    cache.getCacheState(state.data(), std::int32_t(state.size()));
    return state;
}

void fillSlots(TileCache& cache, std::uint8_t seed) {
    for (std::int32_t n = 0; n < cache.count(); ++n) {
        std::uint8_t* slot = cache.GetSlot(std::uint32_t(n));
        for (std::int32_t i = 0; i < cache.tileBytes(); ++i) slot[i] = std::uint8_t(seed + n * 31 + i * 7);
    }
}

struct SideCase {
    std::int32_t percent;
    std::int32_t side;
};

class TileSide : public testing::TestWithParam<SideCase> {};

TEST_P(TileSide, FollowsThePercentage) {
    const SideCase c = GetParam();
    TileCache cache(3, 32, c.percent);
    EXPECT_EQ(cache.tileSide(), c.side);
    EXPECT_EQ(cache.rowBytes(), 4 * c.side);
    EXPECT_EQ(cache.tileBytes(), 4 * c.side * c.side);
    EXPECT_EQ(cache.getCacheState(nullptr, 0), 3 * 4 * c.side * c.side + 8);
}

INSTANTIATE_TEST_SUITE_P(Percentages, TileSide,
                         testing::Values(SideCase{100, 64}, SideCase{50, 32}, SideCase{66, 42},
                                         SideCase{0, 0}));

TEST(TileCache, ConstructionAndDestructionLog) {
    pxtest::LogCapture log;
    {
        TileCache cache(0, 0, 0);
        EXPECT_EQ(pxtest::levelledLines(log), (Lines{"V { TileCache::TileCache", "V { TileCache::SetMaxTile",
                                      "I tilecache: cnt.0, delta.0, bitDepth.0", "V } TileCache::SetMaxTile",
                                      "V } TileCache::TileCache"}));
        log.clear();
    }
    EXPECT_EQ(pxtest::levelledLines(log), (Lines{"V { TileCache::~TileCache", "V { TileCache::SetMaxTile",
                                  "I tilecache: cnt.0, delta.0, bitDepth.0", "V } TileCache::SetMaxTile",
                                  "D cache deleted", "V } TileCache::~TileCache"}));
}

TEST(TileCache, SetMaxTileSizesAndFreesSlots) {
    TileCache cache(0, 0, 100);

    EXPECT_TRUE(cache.SetMaxTile(1000, 32));
    EXPECT_EQ(cache.rowBytes(), 256);
    EXPECT_EQ(cache.tileBytes(), 16384);
    EXPECT_EQ(cache.count(), 1000);
    EXPECT_EQ(cache.bitDepth(), 32);
    EXPECT_EQ(cache.GetSlot(1) - cache.GetSlot(0), 16384);
    EXPECT_EQ(cache.GetSlot(999) - cache.GetSlot(0), 999 * 16384);
    EXPECT_EQ(cache.GetSlot(1000), nullptr);
    EXPECT_EQ(cache.GetSlot(UINT32_MAX), nullptr);

    EXPECT_FALSE(cache.SetMaxTile(0, 16));
    EXPECT_EQ(cache.rowBytes(), 256);
    EXPECT_EQ(cache.bitDepth(), 0);
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.GetSlot(0), nullptr);
    EXPECT_EQ(cache.getCacheState(nullptr, 0), 8);
}

TEST(TileCache, SetMaxTileLogsTheNewSizes) {
    TileCache cache(0, 0, 100);
    pxtest::LogCapture log;
    cache.SetMaxTile(1000, 32);
    cache.SetMaxTile(0, 16);
    EXPECT_EQ(pxtest::levelledLines(log), (Lines{"V { TileCache::SetMaxTile", "I tilecache: cnt.1000, delta.256, bitDepth.32",
                                  "V } TileCache::SetMaxTile", "V { TileCache::SetMaxTile",
                                  "I tilecache: cnt.0, delta.256, bitDepth.0", "V } TileCache::SetMaxTile"}));
}

// A hit on a slot that no add has filled draws black, never bytes that the
// memory held before.
TEST(TileCache, NewSlotsHoldZeroBytes) {
    constexpr std::size_t kStoreBytes = 4 * 16384;
    { const Bytes earlier(kStoreBytes, 0xA5); }  // freed memory the store can be given
    TileCache cache(4, 32, 100);
    ASSERT_EQ(cache.count(), 4);
    EXPECT_EQ(Bytes(cache.GetSlot(0), cache.GetSlot(0) + kStoreBytes), Bytes(kStoreBytes, 0));
}

TEST(TileCache, NegativeCountLeavesNoSlots) {
    TileCache cache(4, 8, 50);
    EXPECT_FALSE(cache.SetMaxTile(-5, 8));
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.getCacheState(nullptr, 0), 8);
}

// A store whose state size would not fit 32 bits is never allocated; the
// line shows the row bytes of the refused store.
TEST(TileCache, OversizedStoreFailsLikeAnAllocation) {
    TileCache cache(0, 0, 100);
    pxtest::LogCapture log;

    EXPECT_FALSE(cache.SetMaxTile(INT32_MAX, 32));
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.GetSlot(0), nullptr);
    EXPECT_EQ(pxtest::levelledLines(log), (Lines{"V { TileCache::SetMaxTile", "E malloc - E.8",
                                  "I tilecache: cnt.2147483647, delta.256, bitDepth.32",
                                  "V } TileCache::SetMaxTile"}));
    EXPECT_EQ(cache.getCacheState(nullptr, 0), 8);
}

TEST(TileCache, TileSideIsNeverLargerThanTheGivenSide) {
    EXPECT_EQ(TileCache(1, 32, 12700, 254).tileSide(), 254);
    EXPECT_EQ(TileCache(1, 32, 100, 254).tileSide(), 64);
}

TEST(TileCache, NegativeTileSideHasNoStorage) {
    TileCache cache(2, 32, -50);
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.GetSlot(0), nullptr);
    EXPECT_EQ(cache.getCacheState(nullptr, 0), 8);
}

TEST(TileCache, StateQueryWritesNothingWhenShort) {
    TileCache cache(3, 16, 50);
    const std::int32_t need = 3 * 2048 + 8;
    EXPECT_EQ(cache.getCacheState(nullptr, 0), need);

    Bytes shortBuffer(need - 1, 0xAA);
    EXPECT_EQ(cache.getCacheState(shortBuffer.data(), need - 1), need);
    EXPECT_EQ(shortBuffer, Bytes(need - 1, 0xAA));
}

TEST(TileCache, StateRecordRestoresByteForByte) {
    TileCache source(3, 16, 50);
    fillSlots(source, 5);
    const Bytes state = stateOf(source);
    ASSERT_EQ(state.size(), 3u * 2048 + 8);
    EXPECT_EQ(Bytes(state.begin(), state.begin() + 8), (Bytes{3, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(Bytes(state.begin() + 8, state.begin() + 8 + 2048),
              Bytes(source.GetSlot(0), source.GetSlot(0) + 2048));

    TileCache target(10, 32, 50);
    EXPECT_TRUE(target.setCacheState(state.data(), std::int32_t(state.size())));
    EXPECT_EQ(target.count(), 3);
    EXPECT_EQ(target.bitDepth(), 16);
    EXPECT_EQ(target.rowBytes(), 64);
    EXPECT_EQ(target.tileBytes(), 2048);
    EXPECT_EQ(stateOf(target), state);
}

TEST(TileCache, StateOperationsRunInTheirTraceScopes) {
    TileCache cache(2, 8, 50);
    pxtest::LogCapture log;
    const Bytes state = stateOf(cache);
    EXPECT_TRUE(cache.setCacheState(state.data(), std::int32_t(state.size())));
    EXPECT_EQ(pxtest::levelledLines(log),
              (Lines{"V { TileCache::getCacheState", "V } TileCache::getCacheState", "V { TileCache::getCacheState",
                     "V } TileCache::getCacheState", "V { TileCache::setCacheState", "V { TileCache::SetMaxTile",
                     "I tilecache: cnt.2, delta.32, bitDepth.8", "V } TileCache::SetMaxTile",
                     "V } TileCache::setCacheState"}));
}

TEST(TileCache, FifteenBitStateComesBackAsSixteen) {
    TileCache source(2, 15, 100);
    fillSlots(source, 9);
    const Bytes state = stateOf(source);
    EXPECT_EQ(state[4], 2);

    TileCache target(1, 8, 100);
    EXPECT_TRUE(target.setCacheState(state.data(), std::int32_t(state.size())));
    EXPECT_EQ(target.bitDepth(), 16);
    EXPECT_EQ(stateOf(target), state);
}

TEST(TileCache, ClearZeroesEverySlot) {
    TileCache cache(4, 24, 50);
    fillSlots(cache, 1);
    cache.Clear();
    Bytes expected(8 + 4 * 3072, 0);
    expected[0] = 4;
    expected[4] = 3;
    EXPECT_EQ(stateOf(cache), expected);
}

TEST(TileCache, EmptyRecordRestoresNoSlots) {
    TileCache cache(5, 32, 50);
    const Bytes record{0, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_TRUE(cache.setCacheState(record.data(), 8));
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.GetSlot(0), nullptr);
}

struct HostileRecord {
    const char* name;
    Bytes bytes;
};

// 32-pixel tiles: a 16-bit slot is 2048 bytes.
Bytes header(std::int32_t count, std::int32_t bpp, std::size_t slotBytes) {
    Bytes record(8 + slotBytes, 0x5A);
    for (int i = 0; i < 4; ++i) {
        record[i] = std::uint8_t(std::uint32_t(count) >> (8 * i));
        record[4 + i] = std::uint8_t(std::uint32_t(bpp) >> (8 * i));
    }
    return record;
}

class HostileTileState : public testing::TestWithParam<HostileRecord> {};

TEST_P(HostileTileState, IsRefusedAndLeavesTheCacheEmpty) {
    TileCache cache(3, 16, 50);
    const Bytes& record = GetParam().bytes;
    EXPECT_FALSE(cache.setCacheState(record.data(), std::int32_t(record.size())));
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.GetSlot(0), nullptr);
    EXPECT_EQ(cache.getCacheState(nullptr, 0), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Records, HostileTileState,
    testing::Values(HostileRecord{"ShorterThanItsHeader", Bytes{1, 0, 0, 0, 2, 0, 0}},
                    HostileRecord{"OneByteShortOfItsSlots", header(2, 2, 2 * 2048 - 1)},
                    HostileRecord{"NegativeCount", header(-1, 2, 2048)},
                    HostileRecord{"HugeCount", header(INT32_MAX, 4, 4096)},
                    HostileRecord{"ZeroBytesPerPixel", header(1, 0, 2048)},
                    HostileRecord{"FiveBytesPerPixel", header(1, 5, 5 * 1024)},
                    HostileRecord{"NegativeBytesPerPixel", header(1, -2, 2048)}),
    [](const testing::TestParamInfo<HostileRecord>& row) { return std::string(row.param.name); });

TEST(TileCache, NullStateRecordIsRefused) {
    TileCache cache(3, 16, 50);
    EXPECT_FALSE(cache.setCacheState(nullptr, 100));
    EXPECT_EQ(cache.count(), 0);
}

}  // namespace

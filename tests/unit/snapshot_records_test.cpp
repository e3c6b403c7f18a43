// The sender's state records against the stores that read them.
#include "sender/snapshot_records.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "pixora/cache/TileCache.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SnapshotRecords, TileCacheStateRestoresByteForByte) {
    TileCache cache(0, 0, 4);  // 2-pixel tiles
    const Bytes slots = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const Bytes record = sender::makeTileCacheState(2, 2, slots);
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 8), (Bytes{2, 0, 0, 0, 2, 0, 0, 0}));

    ASSERT_TRUE(cache.setCacheState(record.data(), std::int32_t(record.size())));
    EXPECT_EQ(cache.bitDepth(), 16);
    Bytes state(std::size_t(cache.getCacheState(nullptr, 0)));
    cache.getCacheState(state.data(), std::int32_t(state.size()));
    EXPECT_EQ(state, record);
}

TEST(SnapshotRecords, CursorStateHeaderThenShapes) {
    sender::CursorShape shape;
    shape.slot = 3;
    shape.bitsPerPixel = 4;
    shape.hotspotX = 5;
    shape.hotspotY = 6;
    shape.width = 7;
    shape.height = 8;
    shape.colorCount = 0x0102;
    shape.bottomUp = 1;
    shape.compression = 9;
    shape.data = {0xAA, 0xBB};
    const Bytes record = sender::makeCursorState(20, 1, -1, {shape, sender::CursorShape{}});
    EXPECT_EQ(record, (Bytes{
                          20, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0,  // header
                          2, 0, 3, 4, 5, 6, 7, 8, 0x02, 0x01, 1, 9, 0xAA, 0xBB,           // shape 1
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                             // shape 2
                      }));
}

TEST(SnapshotRecords, CursorDataAboveSixteenBitsIsRefused) {
    sender::CursorShape shape;
    shape.data.resize(0x10000);
    EXPECT_THROW(sender::makeCursorState(20, 1, 0, {shape}), std::length_error);
}

}  // namespace

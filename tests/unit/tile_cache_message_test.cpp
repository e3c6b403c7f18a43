// Tile-cache messages: the sender's records.
#include "sender/tile_cache_message.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TileCacheMessageBytes, RecordsAreTwelveLittleEndianBytes) {
    const sender::TileMessage m =
        sender::makeTileCacheMessage(CACHE_HIT, {{0x01020304, 128, 64, 64, 64}, {0xFFFFFFFF, 0xABCD, 1, 2, 0}});
    EXPECT_EQ(m.header.type, 0);
    EXPECT_EQ(m.header.param, 'H');
    EXPECT_EQ(m.header.count, 2);
    EXPECT_EQ(m.payload, (Bytes{
                             0x04, 0x03, 0x02, 0x01,  // crc
                             0x80, 0x00, 0x40, 0x00,  // x, y
                             0x40, 0x00, 0x40, 0x00,  // w, h
                             0xFF, 0xFF, 0xFF, 0xFF,  //
                             0xCD, 0xAB, 0x01, 0x00,  //
                             0x02, 0x00, 0x00, 0x00,  //
                         }));
}

TEST(TileCacheMessageBytes, CountsAboveSixteenBitsAreRefused) {
    EXPECT_EQ(sender::makeTileCacheMessage(CACHE_ADD, std::vector<TileRecord>(0xFFFF)).header.count, 0xFFFF);
    EXPECT_THROW(sender::makeTileCacheMessage(CACHE_ADD, std::vector<TileRecord>(0x10000)), std::length_error);
}

}  // namespace

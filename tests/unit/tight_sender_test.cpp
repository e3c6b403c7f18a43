// The sender's Tight side: its table blocks and the bytes of its messages.
#include "sender/tight_encoder.h"
#include "sender/tight_message.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// SOI, two quantisation tables, four Huffman tables, EOI: every block alike.
TEST(TightEncoder, EveryTableBlockHoldsAllTables) {
    sender::TightEncoder encoder(75);
    const Bytes first = encoder.Tables();
    const Bytes pixels(8 * 8 * 3, 0x80);
    encoder.Image(pixels.data(), 8, 8, 24, 3);
    // A quantisation table takes 2 + 2 + 1 + 64 = 69 bytes with marker and length, a DC Huffman
    // table 2 + 2 + 1 + 16 + 12 = 33 and an AC one 2 + 2 + 1 + 16 + 162 = 183, so the block is 574
    // bytes long.
    EXPECT_EQ(first.size(), 2 + 2 * 69 + 2 * 33 + 2 * 183 + 2);
    // Encoding an image in between must leave the block as it was.
    EXPECT_EQ(encoder.Tables(), first);
}

TEST(TightMessage, TableBlockIsFlaggedAndCountsItsBytes) {
    const Bytes tables = {0xFF, 0xD8, 0xFF, 0xD9};
    const sender::TightMessage m = sender::makeTightTableBlock(tables);
    EXPECT_EQ(m.header.param, sender::TIGHT_TABLE_BLOCK);
    EXPECT_EQ(m.header.count, 4);
    EXPECT_EQ(m.payload, tables);
}

TEST(TightMessage, RectanglesCarryHeaderLengthAndImage) {
    const sender::TightMessage m = sender::makeTightRectangles({
        {{-2, 3, 0x0102, 0x7FFF}, {0xAA, 0xBB}},
        {{0, 0, 1, 1}, {}},
    });
    EXPECT_EQ(m.header.param, 0);
    EXPECT_EQ(m.header.count, 2);
    // Every field is little-endian, and -2 goes out in two's complement as 0xFFFE, low byte first.
    EXPECT_EQ(m.payload, (Bytes{
                             0xFE, 0xFF, 0x03, 0x00, 0x02, 0x01, 0xFF, 0x7F,  // left, top, right, bottom
                             0x02, 0x00, 0x00, 0x00, 0xAA, 0xBB,              // L = 2, the image
                             0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,  //
                             0x00, 0x00, 0x00, 0x00,                          // L = 0
                         }));
}

// 0x10000 is the first count that 16 bits cannot hold; cut down to them it would read as 0.
TEST(TightMessage, CountsAboveSixteenBitsAreRefused) {
    EXPECT_THROW(sender::makeTightTableBlock(Bytes(0x10000)), std::length_error);
    EXPECT_THROW(sender::makeTightRectangles(std::vector<sender::TightRect>(0x10000)), std::length_error);
}

}  // namespace

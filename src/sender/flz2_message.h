// The remote host's 'R' update messages: rectangles of raw canvas pixels, cut
// into chunks of whole rows, each chunk stored plainly or as one FLZ2 block.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pixora/PixoraMobile.h"
#include "sender/update_record.h"

namespace sender {

using Flz2Message = UpdateRecord;

enum class Flz2Chunking {
    Stored,
    Compressed,
    Smaller,  // compressed when the block is shorter than the rows
};

class Flz2MessageBuilder {
public:
    // A whole rectangle from its rows (width × bytesPerPixel bytes each, top
    // first), in chunks of at most rowsPerChunk rows; 0 puts as many rows in a
    // chunk as its output may hold. Throws std::invalid_argument when the rows
    // do not fill the rectangle or a row does not fit a chunk, and
    // std::length_error when a compressed chunk would be too long.
    void addRectangle(const RectHeader& rect, int bytesPerPixel, std::span<const std::uint8_t> rows,
                      Flz2Chunking chunking, int rowsPerChunk = 0);

    // The pieces, for messages that break the rules on purpose. Throws
    // std::length_error for more rectangles than the 16-bit count holds.
    void addRectHeader(const RectHeader& rect);
    void addStoredChunk(std::span<const std::uint8_t> pixels);
    void addCompressedChunk(std::span<const std::uint8_t> block);
    void addLengthWord(std::uint32_t word);
    void addBytes(std::span<const std::uint8_t> bytes);

    // The record's count is the number of rectangle headers.
    Flz2Message message() const;

private:
    void addChunk(std::span<const std::uint8_t> pixels, Flz2Chunking chunking);

    std::vector<std::uint8_t> m_payload;
    std::uint16_t m_count = 0;
};

}  // namespace sender

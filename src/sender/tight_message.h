// 'T' update messages as the remote host sends them: the message record and
// its payload bytes. A message is either one table block or a list of
// rectangles, each with one JPEG image of exactly its size.
#pragma once

#include <cstdint>
#include <vector>

#include "pixora/PixoraMobile.h"
#include "sender/update_record.h"

namespace sender {

// Header parameter flag: the payload is a table block, the count its length.
constexpr std::uint8_t TIGHT_TABLE_BLOCK = 0x01;

using TightMessage = UpdateRecord;

struct TightRect {
    RectHeader rect;
    std::vector<std::uint8_t> jpeg;
};

// Throws std::length_error for a block above the 16-bit count.
TightMessage makeTightTableBlock(const std::vector<std::uint8_t>& tables);

// Each rectangle: its RectHeader, the 32-bit image length, the image.
// Throws std::length_error for more rectangles than the 16-bit count holds.
TightMessage makeTightRectangles(const std::vector<TightRect>& rects);

}  // namespace sender

// Copy-rectangle messages as the remote host sends them: the shift (dx, dy:
// destination minus source) and the destination rectangles, listed by top and,
// for equal tops, by left.
#pragma once

#include <cstdint>
#include <vector>

#include "pixora/PixoraMobile.h"

namespace sender {

struct CopyRect {
    CopyRectMessage header;
    std::vector<std::uint8_t> payload;
};

// Lists the destinations in the sender's order; equal positions keep theirs.
// Throws std::length_error for more rectangles than the 16-bit count holds.
CopyRect makeCopyRect(std::int16_t dx, std::int16_t dy, std::vector<RectHeader> destinations);

// Cuts area into tiles of at most tileWidth x tileHeight, in the sender's order.
// Throws std::invalid_argument for a tile side below 1.
std::vector<RectHeader> tileArea(const RectHeader& area, int tileWidth, int tileHeight);

}  // namespace sender

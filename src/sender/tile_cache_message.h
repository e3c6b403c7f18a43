// Tile-cache messages as the remote host sends them: the sub-type in the
// header's parameter, the record count, and the 12-byte records in the
// payload, each naming a slot and a canvas area.
#pragma once

#include <cstdint>
#include <vector>

#include "pixora/PixoraMobile.h"

namespace sender {

// The sub-type this sender uses for the dump request; the decoder dumps for
// every sub-type other than CACHE_HIT and CACHE_ADD.
inline constexpr std::uint8_t CACHE_DUMP = 'D';

struct TileMessage {
    TileCacheMessage header;
    std::vector<std::uint8_t> payload;
};

// The record naming slot for a canvas area (the slot goes in the crc field).
TileRecord tileRecordFor(std::uint32_t slot, const RectHeader& area);

// Throws std::length_error for more records than the 16-bit count holds.
TileMessage makeTileCacheMessage(std::uint8_t subType, const std::vector<TileRecord>& records);

}  // namespace sender

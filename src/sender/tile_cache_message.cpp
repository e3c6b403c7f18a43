/*
 * Turns canvas areas into tile records and packs records into one message. The fields are appended
 * one by one at fixed widths, so the payload does not depend on how the compiler lays out the
 * struct in memory.
 */
#include "sender/tile_cache_message.h"

#include <stdexcept>

#include "sender/little_endian.h"

namespace sender {

// The edges become a size, with right and bottom exclusive: left 64 and right 128 give x 64 and w
// 64.
TileRecord tileRecordFor(std::uint32_t slot, const RectHeader& area) {
    return {slot, std::uint16_t(area.left), std::uint16_t(area.top), std::uint16_t(area.right - area.left),
            std::uint16_t(area.bottom - area.top)};
}

TileMessage makeTileCacheMessage(std::uint8_t subType, const std::vector<TileRecord>& records) {
    if (records.size() > 0xFFFF) throw std::length_error("tile-cache message count above 65535");
    TileMessage message{};
    message.header.param = subType;
    message.header.count = std::uint16_t(records.size());
    message.payload.reserve(records.size() * sizeof(TileRecord));
    for (const TileRecord& r : records) {
        appendLE(message.payload, r.crc, 4);
        appendLE(message.payload, r.x, 2);
        appendLE(message.payload, r.y, 2);
        appendLE(message.payload, r.w, 2);
        appendLE(message.payload, r.h, 2);
    }
    return message;
}

}  // namespace sender

/*
 * Builds decoder state records as little-endian bytes, appending field by field so that struct
 * padding plays no part; values go in as the caller gives them, and only shape data too long for
 * its length field is refused.
 */
#include "sender/snapshot_records.h"

#include <stdexcept>

#include "sender/little_endian.h"

namespace sender {

std::vector<std::uint8_t> makeTileCacheState(std::int32_t count, std::int32_t bytesPerPixel,
                                             std::span<const std::uint8_t> slots) {
    std::vector<std::uint8_t> record;
    record.reserve(8 + slots.size());
    appendLE(record, std::uint32_t(count), 4);
    // A negative value keeps its two's complement bits: -1 is written as four 0xFF bytes.
    appendLE(record, std::uint32_t(bytesPerPixel), 4);
    record.insert(record.end(), slots.begin(), slots.end());
    return record;
}

std::vector<std::uint8_t> makeCursorState(std::int32_t capacity, std::int32_t owns, std::int32_t next,
                                          const std::vector<CursorShape>& shapes) {
    std::vector<std::uint8_t> record;
    appendLE(record, std::uint32_t(capacity), 4);
    appendLE(record, std::uint32_t(owns), 4);
    appendLE(record, std::uint32_t(next), 4);
    appendLE(record, std::uint32_t(shapes.size()), 4);
    for (const CursorShape& s : shapes) {
        // Two bytes would keep only the low half of a larger size: 65536 would be written as 0.
        if (s.data.size() > 0xFFFF) throw std::length_error("cursor shape data above 65535 bytes");
        appendLE(record, std::uint32_t(s.data.size()), 2);
        // With the 2-byte length before and the 4 bytes after, these six complete the 12-byte
        // header, so their order matters.
        record.insert(record.end(), {s.slot, s.bitsPerPixel, s.hotspotX, s.hotspotY, s.width, s.height});
        appendLE(record, s.colorCount, 2);
        record.insert(record.end(), {s.bottomUp, s.compression});
        record.insert(record.end(), s.data.begin(), s.data.end());
    }
    return record;
}

}  // namespace sender

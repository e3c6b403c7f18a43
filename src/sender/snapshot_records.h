// State records of a screen decoder as a viewer hands them to SetCacheState
// and SetCursorState, built field by field so that tests can also make the
// records the library never writes itself: cursor shapes, short or odd records.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sender {

// A tile-cache record: slot count, bytes per pixel, then the slots' bytes
// as given (count x slot bytes for a record that fits its cache).
std::vector<std::uint8_t> makeTileCacheState(std::int32_t count, std::int32_t bytesPerPixel,
                                             std::span<const std::uint8_t> slots);

// One cursor shape: the fields of its 12-byte header and its data, whose
// size is the header's length.
struct CursorShape {
    std::uint8_t slot = 0;
    std::uint8_t bitsPerPixel = 0;  // 0: monochrome, AND and XOR rows in data
    std::uint8_t hotspotX = 0;
    std::uint8_t hotspotY = 0;
    std::uint8_t width = 0;
    std::uint8_t height = 0;  // monochrome: both masks' rows together
    std::uint16_t colorCount = 0;
    std::uint8_t bottomUp = 0;
    std::uint8_t compression = 0;
    std::vector<std::uint8_t> data;
};

// A cursor record: capacity, owns flag, next slot, the shape count, then the
// shapes back to back. Throws std::length_error for a shape's data above
// the 16-bit length.
std::vector<std::uint8_t> makeCursorState(std::int32_t capacity, std::int32_t owns, std::int32_t next,
                                          const std::vector<CursorShape>& shapes);

}  // namespace sender

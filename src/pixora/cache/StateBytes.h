// Little-endian fields of the cache state records; the records carry no alignment.
#pragma once

#include <cstdint>

namespace pxcache {

// Widening each byte to unsigned first keeps a top byte of 0x80 or more from being shifted into a
// sign bit; FE FF FF FF loads as -2.
inline std::int32_t loadLE32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

inline std::uint16_t loadLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Shifting the unsigned copy makes negative values store as two's complement, so loadLE32 returns
// the same number.
inline void storeLE32(std::uint8_t* p, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace pxcache

// Fields of the payload, of the saved state records and of the codec blocks:
// little-endian whatever the machine, at any alignment. load16 and load32 give
// the unsigned value; load16<std::int16_t> and load32<std::int32_t> the signed.
#pragma once

#include <concepts>
#include <cstdint>

namespace ns17 {

template <std::integral T = std::uint16_t>
    requires(sizeof(T) == 2)
constexpr T load16(const std::uint8_t* p) {
    return static_cast<T>(p[0] | p[1] << 8);
}

template <std::integral T = std::uint32_t>
    requires(sizeof(T) == 4)
constexpr T load32(const std::uint8_t* p) {
    return static_cast<T>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                          std::uint32_t(p[3]) << 24);
}

template <std::integral T>
    requires(sizeof(T) == 4)
constexpr void store32(std::uint8_t* p, T value) {
    const auto v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace ns17

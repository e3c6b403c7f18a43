// Little-endian fields as the remote host writes them into payloads and records.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace sender {

// Appends the low `bytes` bytes of value, least significant first.
inline void appendLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// The values one after another, each in its low `bytes` bytes.
inline std::vector<std::uint8_t> littleEndianFields(int bytes, std::initializer_list<std::int64_t> values) {
    std::vector<std::uint8_t> out;
    for (const std::int64_t value : values) appendLE(out, std::uint32_t(std::uint64_t(value)), bytes);
    return out;
}

}  // namespace sender

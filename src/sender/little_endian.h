// Little-endian fields as the remote host writes them into payloads and records.
#pragma once

#include <cstdint>
#include <vector>

namespace sender {

// Appends the low `bytes` bytes of value, least significant first.
inline void appendLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

}  // namespace sender

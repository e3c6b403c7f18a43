// Reproducible pseudo-random bytes for test payloads and pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace pxtest {

// size bytes below `below` (at most 256); the same seed gives the same bytes.
inline std::vector<std::uint8_t> noiseBytes(std::uint32_t seed, std::size_t size, unsigned below = 256) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = std::uint8_t((seed >> 16) % below);
    }
    return bytes;
}

}  // namespace pxtest

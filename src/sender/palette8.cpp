#include "sender/palette8.h"

namespace sender {

namespace {

constexpr unsigned RED_LEVELS = 6;
constexpr unsigned GREEN_LEVELS = 7;
constexpr unsigned BLUE_LEVELS = 6;
constexpr unsigned CUBE_ENTRIES = RED_LEVELS * GREEN_LEVELS * BLUE_LEVELS;
constexpr unsigned PALETTE_ENTRIES = 256;

unsigned level(unsigned channel, unsigned levels) { return (channel * (levels - 1) + 127) / 255; }
unsigned channel(unsigned level, unsigned levels) { return (level * 255 + (levels - 1) / 2) / (levels - 1); }

}  // namespace

std::uint8_t paletteIndex(Colour colour) {
    const unsigned r = level(colour >> 16 & 0xFF, RED_LEVELS);
    const unsigned g = level(colour >> 8 & 0xFF, GREEN_LEVELS);
    const unsigned b = level(colour & 0xFF, BLUE_LEVELS);
    return std::uint8_t((r * GREEN_LEVELS + g) * BLUE_LEVELS + b);
}

Colour paletteColour(std::uint8_t index) {
    if (index >= CUBE_ENTRIES) return 0;
    const unsigned b = index % BLUE_LEVELS;
    const unsigned g = index / BLUE_LEVELS % GREEN_LEVELS;
    const unsigned r = index / (BLUE_LEVELS * GREEN_LEVELS);
    return Colour(channel(r, RED_LEVELS)) << 16 | Colour(channel(g, GREEN_LEVELS)) << 8 |
           Colour(channel(b, BLUE_LEVELS));
}

std::vector<std::uint8_t> paletteRecord() {
    std::vector<std::uint8_t> record{MSG_PALETTE, 0, std::uint8_t(PALETTE_ENTRIES & 0xFF),
                                     std::uint8_t(PALETTE_ENTRIES >> 8)};
    for (unsigned i = 0; i < PALETTE_ENTRIES; ++i) {
        const Colour c = paletteColour(std::uint8_t(i));
        record.insert(record.end(), {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), 0});
    }
    return record;
}

}  // namespace sender

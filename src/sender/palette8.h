// The palette the sender shows 8-bit views with: a colour cube of 6 reds,
// 7 greens and 6 blues (entries 0 to 251; the last 4 entries black), sent
// as a palette message at the start of every 8-bit session.
#pragma once

#include <cstdint>
#include <vector>

#include "sender/demo_desktop.h"

namespace sender {

// The entry nearest to colour, each channel rounded to its nearest level.
std::uint8_t paletteIndex(Colour colour);
// The colour of entry index (0x00RRGGBB).
Colour paletteColour(std::uint8_t index);
// The whole palette message: its header and 256 entries of blue, green, red, 0.
std::vector<std::uint8_t> paletteRecord();

}  // namespace sender

// A desktop-like screen in a canvas pixel format, for FLZ2 round trips and
// benchmarks: a flat background, windows with title bars and borders, lines of
// glyph-like text, a gradient and a patch of photo-like noise.
#pragma once

#include <cstdint>
#include <vector>

namespace sender {

// Rows of width × bytesPerPixel bytes, top first; bytesPerPixel 1 (palette
// indices), 2 (5-6-5), 3 (blue, green, red) or 4 (blue, green, red, 0).
// The same seed gives the same screen.
std::vector<std::uint8_t> desktopLikeScreen(int width, int height, int bytesPerPixel,
                                            std::uint32_t seed);

}  // namespace sender

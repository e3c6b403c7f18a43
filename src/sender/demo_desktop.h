// The demo's synthetic desktop, frame by frame: a gradient background with
// icons (one of them animated), an editor window whose text scrolls, a
// progress dialog that moves across the screen and a taskbar with a clock.
// Besides the picture each frame says what a remote host knows about it: the
// area that scrolled since the frame before, and the tiles whose content
// repeats wherever they appear (the dialog's and the animation's).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pixora/PixoraMobile.h"

namespace sender {

using Colour = std::uint32_t;  // 0x00RRGGBB

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;  // top row first

    Colour at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The content of area moved up by dy rows; the bottom dy rows are new.
struct Scroll {
    RectHeader area;
    int dy;
};

// Wherever a key appears, its area shows the same pixels.
struct TilePlacement {
    std::uint32_t key;
    RectHeader area;  // at most TILE_SIDE square
};

struct DesktopFrame {
    Picture picture;
    std::optional<Scroll> scroll;
    std::vector<TilePlacement> tiles;
};

class DemoDesktop {
public:
    static constexpr int TILE_SIDE = 64;
    static constexpr int MIN_WIDTH = 320;
    static constexpr int MIN_HEIGHT = 200;
    static constexpr int MAX_WIDTH = 4096;
    static constexpr int MAX_HEIGHT = 4096;

    // Throws std::invalid_argument outside MIN to MAX.
    DemoDesktop(int width, int height);

    DesktopFrame frame(int index) const;

private:
    int m_width;
    int m_height;
};

}  // namespace sender

// A canvas with a surface in a host window of its own, for the benchmarks;
// the window has the size of the view, turned by `rotate` quarter turns.
#pragma once

#include <cstdint>
#include <vector>

#include "pixora/Canvas.h"
#include "posix/host.h"
#include "sender/flz2_test_screen.h"

namespace pxbench {

struct BenchCanvas {
    BenchCanvas(int width, int height, int bitDepth, int rotate = 0)
        : window(rotate % 2 == 0 ? pxhost::createWindow(width, height) : pxhost::createWindow(height, width)) {
        created = canvas.Create(width, height, bitDepth, window, 0) && canvas.setRotate(rotate);
    }
    ~BenchCanvas() {
        canvas.Destroy();
        pxhost::destroyWindow(window);
    }
    BenchCanvas(const BenchCanvas&) = delete;
    BenchCanvas& operator=(const BenchCanvas&) = delete;

    // The desktop-like screen drawn on the whole canvas.
    bool drawScreen() {
        const int width = canvas.Width();
        const int height = canvas.Height();
        const std::vector<std::uint8_t> screen =
            sender::desktopLikeScreen(width, height, canvas.layout().bytesPerPixel, 1);
        return created && canvas.PutPixels(screen.data(), 0, 0, width, height, width * canvas.layout().bytesPerPixel);
    }

    HWND window;
    Canvas canvas;
    bool created = false;
};

}  // namespace pxbench

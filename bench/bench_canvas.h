// A canvas with a surface in a host window of its own, for the benchmarks.
#pragma once

#include "pixora/Canvas.h"
#include "posix/host.h"

namespace pxbench {

struct BenchCanvas {
    BenchCanvas(int width, int height, int bitDepth) : window(pxhost::createWindow(width, height)) {
        created = canvas.Create(width, height, bitDepth, window, 0) && canvas.setRotate(0);
    }
    ~BenchCanvas() {
        canvas.Destroy();
        pxhost::destroyWindow(window);
    }
    BenchCanvas(const BenchCanvas&) = delete;
    BenchCanvas& operator=(const BenchCanvas&) = delete;

    HWND window;
    Canvas canvas;
    bool created = false;
};

}  // namespace pxbench

// A canvas with a surface in a window of its own, turned by 0, for the tests of
// what draws on canvases: its pixels and its dirty region at hand.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas_probe.h"
#include "pixora/Canvas.h"
#include "posix/host.h"
#include "rect_compare.h"
#include "test_window.h"

namespace pxtest {

// Rows of width × bytes per pixel, back to back; empty without a surface.
inline std::vector<std::uint8_t> canvasPixels(const Canvas& canvas) {
    std::vector<std::uint8_t> bytes(std::size_t(canvas.Width()) * canvas.Height() * canvas.layout().bytesPerPixel);
    if (!canvas.GetPixels(bytes.data(), 0, 0, canvas.Width(), canvas.Height(), 0)) bytes.clear();
    return bytes;
}

struct TestCanvas {
    TestCanvas(int width, int height, int bitDepth)
        : window(width, height), created(canvas.Create(width, height, bitDepth, window, 0)) {
        canvas.setRotate(0);
    }

    std::vector<std::uint8_t> pixels() const { return canvasPixels(canvas); }

    // The dirty region's banded rectangles, top to bottom, left to right.
    std::vector<RECT> dirtyRects() const { return pxhost::regionRects(CanvasProbe::dirty(canvas).Handle()); }

    TestWindow window;
    Canvas canvas;
    bool created;
};

}  // namespace pxtest

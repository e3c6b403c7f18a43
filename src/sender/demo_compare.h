// How far a viewer's window is from the frame the demo sender meant.
#pragma once

#include <cstddef>

#include "posix/host.h"
#include "sender/demo_canvas.h"

namespace sender {

struct FrameComparison {
    std::size_t differingPixels = 0;
    double psnr = 0;  // dB over red, green and blue; infinite when equal
};

// A window of another size than the frame differs in every pixel, psnr 0.
FrameComparison compareWindow(const pxhost::WindowPixels& window, const DemoCanvas& frame);

}  // namespace sender

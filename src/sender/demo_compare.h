// How far a viewer's window is from the frame the demo sender meant, shown
// turned by quarter turns and reduced by a whole factor.
#pragma once

#include <cstddef>

#include "posix/host.h"
#include "sender/demo_canvas.h"

namespace sender {

struct FrameComparison {
    std::size_t differingPixels = 0;
    double psnr = 0;       // dB over red, green and blue; infinite when equal
    double meanError = 0;  // the average absolute difference of a channel, 0 to 255
};

// The window against the frame turned by rotation quarter turns
// anticlockwise (as the canvas maps canvas to view) and reduced to 1/reduction
// of its size, each window pixel the average of its reduction x reduction
// block, rounded. A window of another size than that view differs in every
// pixel, psnr 0 and meanError 255.
FrameComparison compareWindow(const pxhost::WindowPixels& window, const DemoCanvas& frame, int rotation = 0,
                              int reduction = 1);

}  // namespace sender

#include "sender/demo_compare.h"

#include <cmath>
#include <limits>

namespace sender {

FrameComparison compareWindow(const pxhost::WindowPixels& window, const DemoCanvas& frame) {
    FrameComparison result;
    const std::size_t pixels = std::size_t(frame.width()) * std::size_t(frame.height());
    if (window.bits == nullptr || window.width != frame.width() || window.height != frame.height()) {
        result.differingPixels = pixels;
        return result;
    }
    double squares = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const BYTE* row = window.bits + std::ptrdiff_t(y) * window.stride;
        for (int x = 0; x < frame.width(); ++x) {
            const Colour want = frame.shown(x, y);
            const Colour have = Colour(row[4 * x + 2]) << 16 | Colour(row[4 * x + 1]) << 8 | row[4 * x];
            if (want == have) continue;
            ++result.differingPixels;
            for (int shift = 0; shift < 24; shift += 8) {
                const double d = double(want >> shift & 0xFF) - double(have >> shift & 0xFF);
                squares += d * d;
            }
        }
    }
    result.psnr = squares == 0 ? std::numeric_limits<double>::infinity()
                               : 10 * std::log10(255.0 * 255.0 * 3.0 * double(pixels) / squares);
    return result;
}

}  // namespace sender

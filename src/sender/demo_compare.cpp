#include "sender/demo_compare.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace sender {

namespace {

// The canvas pixel shown at view pixel (x, y) under rotation r on a w x h canvas.
void canvasPixel(int r, int w, int h, int x, int y, int& cx, int& cy) {
    switch (r) {
    case 1: cx = w - 1 - y; cy = x; break;
    case 2: cx = w - 1 - x; cy = h - 1 - y; break;
    case 3: cx = y; cy = h - 1 - x; break;
    default: cx = x; cy = y; break;
    }
}

Colour expectedColour(const DemoCanvas& frame, int rotation, int reduction, int x, int y) {
    unsigned sum[3] = {0, 0, 0};
    for (int dy = 0; dy < reduction; ++dy) {
        for (int dx = 0; dx < reduction; ++dx) {
            int cx = 0, cy = 0;
            canvasPixel(rotation, frame.width(), frame.height(), x * reduction + dx, y * reduction + dy, cx, cy);
            const Colour c = frame.shown(cx, cy);
            for (int channel = 0; channel < 3; ++channel) sum[channel] += c >> (8 * channel) & 0xFF;
        }
    }
    const unsigned n = unsigned(reduction * reduction);
    Colour result = 0;
    for (int channel = 0; channel < 3; ++channel) result |= Colour((sum[channel] + n / 2) / n) << (8 * channel);
    return result;
}

}  // namespace

FrameComparison compareWindow(const pxhost::WindowPixels& window, const DemoCanvas& frame, int rotation,
                              int reduction) {
    FrameComparison result;
    const bool turned = rotation % 2 != 0;
    const int width = (turned ? frame.height() : frame.width()) / reduction;
    const int height = (turned ? frame.width() : frame.height()) / reduction;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    if (window.bits == nullptr || window.width != width || window.height != height) {
        result.differingPixels = pixels;
        result.meanError = 255;
        return result;
    }
    double squares = 0, errors = 0;
    for (int y = 0; y < height; ++y) {
        const BYTE* row = window.bits + std::ptrdiff_t(y) * window.stride;
        for (int x = 0; x < width; ++x) {
            const Colour want = expectedColour(frame, rotation, reduction, x, y);
            const Colour have = Colour(row[4 * x + 2]) << 16 | Colour(row[4 * x + 1]) << 8 | row[4 * x];
            if (want == have) continue;
            ++result.differingPixels;
            for (int shift = 0; shift < 24; shift += 8) {
                const double d = double(want >> shift & 0xFF) - double(have >> shift & 0xFF);
                squares += d * d;
                errors += std::abs(d);
            }
        }
    }
    result.psnr = squares == 0 ? std::numeric_limits<double>::infinity()
                               : 10 * std::log10(255.0 * 255.0 * 3.0 * double(pixels) / squares);
    result.meanError = errors / (3.0 * double(pixels));
    return result;
}

}  // namespace sender

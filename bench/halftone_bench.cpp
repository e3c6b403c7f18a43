// Painting a 32-bit 1920x1080 canvas into a window at half size (HALFTONE,
// each window pixel the average of a 2 x 2 block) against a plain loop
// averaging the same 2 x 2 blocks of the canvas pixels into the window's
// pixels. Prints the ratio of the two times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_canvas.h"
#include "ratio_reporter.h"
#include "sender/flz2_test_screen.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int BITS = 32;

// The canvas with the desktop-like screen drawn on it.
bool drawScreen(pxbench::BenchCanvas& target) {
    const std::vector<std::uint8_t> screen = sender::desktopLikeScreen(WIDTH, HEIGHT, BITS / 8, 1);
    return target.created && target.canvas.PutPixels(screen.data(), 0, 0, WIDTH, HEIGHT, WIDTH * (BITS / 8));
}

void Report(benchmark::State& state) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * WIDTH * HEIGHT * (BITS / 8));
}

void HalftoneHalf(benchmark::State& state) {
    pxbench::BenchCanvas target(WIDTH, HEIGHT, BITS);
    if (!drawScreen(target)) return state.SkipWithError("no canvas");
    if (!target.canvas.SetStretchRatio(1, 2, 1, 2)) return state.SkipWithError("no stretch");
    HDC window = GetDC(target.window);
    for (auto _ : state) {
        RECT area{0, 0, WIDTH / 2, HEIGHT / 2};
        target.canvas.PaintStretched(window, area);
        benchmark::ClobberMemory();
    }
    ReleaseDC(target.window, window);
    Report(state);
}

void Average2x2(benchmark::State& state) {
    pxbench::BenchCanvas target(WIDTH, HEIGHT, BITS);
    if (!drawScreen(target)) return state.SkipWithError("no canvas");
    const pxhost::WindowPixels window = pxhost::windowPixels(target.window);
    const std::uint8_t* source = target.canvas.m_pBits;
    const std::size_t stride = std::size_t(target.canvas.m_stride);
    for (auto _ : state) {
        for (int y = 0; y < HEIGHT / 2; ++y) {
            const std::uint8_t* top = source + 2 * std::size_t(y) * stride;
            const std::uint8_t* bottom = top + stride;
            std::uint8_t* out = window.bits + std::size_t(y) * std::size_t(window.stride);
            for (int x = 0; x < WIDTH / 2; ++x, top += 8, bottom += 8, out += 4) {
                for (int c = 0; c < 3; ++c) {
                    out[c] = std::uint8_t((top[c] + top[c + 4] + bottom[c] + bottom[c + 4] + 2) / 4);
                }
                out[3] = 0;
            }
        }
        benchmark::ClobberMemory();
    }
    Report(state);
}

BENCHMARK(HalftoneHalf)->ArgName("bpp")->Arg(BITS);
BENCHMARK(Average2x2)->ArgName("bpp")->Arg(BITS);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv,
                                  {{"halftone at 1/2 / 2x2 average time", "HalftoneHalf", "Average2x2"}});
}

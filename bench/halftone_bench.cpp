// Painting a 1920 x 1080 canvas into its window at half size (HALFTONE, each
// window pixel the average of a 2 x 2 block; a turned canvas through its
// rotated copy), for every canvas depth and rotation, against a plain loop
// averaging the 2 x 2 blocks of the same picture held as 32-bit pixels into
// the window's pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_canvas.h"
#include "ratio_reporter.h"
#include "screen_size.h"

namespace {

// Arguments: bits a pixel of the canvas, quarter turns, rows of the screen.
pxbench::ScreenSize screenOf(const benchmark::State& state) { return pxbench::screenOfRows(state.range(2)); }

void Report(benchmark::State& state) {
    const pxbench::ScreenSize size = screenOf(state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * size.width * size.height * 4);
}

void HalftoneHalf(benchmark::State& state) {
    const int rotate = int(state.range(1));
    const auto [width, height] = screenOf(state);
    pxbench::BenchCanvas target(width, height, int(state.range(0)), rotate);
    if (!target.drawScreen()) return state.SkipWithError("no canvas");
    if (!target.canvas.SetStretchRatio(1, 2, 1, 2)) return state.SkipWithError("no stretch");
    HDC window = GetDC(target.window);
    for (auto _ : state) {
        RECT area = rotate % 2 == 0 ? RECT{0, 0, width / 2, height / 2} : RECT{0, 0, height / 2, width / 2};
        target.canvas.PaintStretched(window, area);
        benchmark::ClobberMemory();
    }
    ReleaseDC(target.window, window);
    Report(state);
}

void Average2x2(benchmark::State& state) {
    const auto [width, height] = screenOf(state);
    pxbench::BenchCanvas target(width, height, 32);
    if (!target.drawScreen()) return state.SkipWithError("no canvas");
    const pxhost::WindowPixels window = pxhost::windowPixels(target.window);
    const std::uint8_t* source = target.canvas.layout().bits;
    const std::size_t stride = std::size_t(target.canvas.layout().stride);
    for (auto _ : state) {
        for (int y = 0; y < height / 2; ++y) {
            const std::uint8_t* top = source + 2 * std::size_t(y) * stride;
            const std::uint8_t* bottom = top + stride;
            std::uint8_t* out = window.bits + std::size_t(y) * std::size_t(window.stride);
            for (int x = 0; x < width / 2; ++x, top += 8, bottom += 8, out += 4) {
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

void Depths(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bpp", "rotate", "rows"})->ArgsProduct({{8, 16, 24, 32}, {0, 1, 2, 3}, pxbench::SCREEN_ROWS});
}

BENCHMARK(HalftoneHalf)->Apply(Depths);
BENCHMARK(Average2x2)->Apply(Depths);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv,
                                  {{"HALFTONE at 1/2 vs a plain 2x2 average", "HalftoneHalf", "Average2x2",
                                    "desktop-like screen (rows:1080 1920x1080, rows:2160 3840x2160) into a 32-bit window", 1.5}});
}

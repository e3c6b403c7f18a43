// Painting a canvas of each screen size into its 32-bit window at 1:1, as a paint
// cycle does (Canvas::PaintDirect over the whole window), for every canvas
// depth and rotation. Unturned and half-turned paints are measured against
// memcpy of the window's bytes (the 8-bit canvas's colour-table look-ups and
// the half turns with goals of their own); quarter turns against a 32 x 32
// blocked transpose of the same 32-bit pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "bench_canvas.h"
#include "ratio_reporter.h"
#include "screen_size.h"

namespace {

constexpr int BLOCK = 32;

// Arguments: bits a pixel of the canvas, quarter turns, rows of the screen.
pxbench::ScreenSize screenOf(const benchmark::State& state) { return pxbench::screenOfRows(state.range(2)); }

void Report(benchmark::State& state) {
    const pxbench::ScreenSize size = screenOf(state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * size.width * size.height * 4);
}

void PaintDirect(benchmark::State& state) {
    const int rotate = int(state.range(1));
    const auto [WIDTH, HEIGHT] = screenOf(state);
    pxbench::BenchCanvas target(WIDTH, HEIGHT, int(state.range(0)), rotate);
    if (!target.drawScreen()) return state.SkipWithError("no canvas");
    HDC window = GetDC(target.window);
    const RECT area = rotate % 2 == 0 ? RECT{0, 0, WIDTH, HEIGHT} : RECT{0, 0, HEIGHT, WIDTH};
    for (auto _ : state) {
        target.canvas.PaintDirect(window, area);
        benchmark::ClobberMemory();
    }
    ReleaseDC(target.window, window);
    Report(state);
}

void WindowMemcpy(benchmark::State& state) {
    const auto [WIDTH, HEIGHT] = screenOf(state);
    const std::vector<std::uint8_t> source(std::size_t(WIDTH) * HEIGHT * 4, 0x5A);
    std::vector<std::uint8_t> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void Memcpy(benchmark::State& state) { WindowMemcpy(state); }
void MemcpyHalfTurn(benchmark::State& state) { WindowMemcpy(state); }
void MemcpyLookedUp(benchmark::State& state) { WindowMemcpy(state); }

// The window's pixels as the canvas's turned a quarter: row y of the result
// is column y of the source, taken in 32 x 32 blocks.
void BlockedTranspose(benchmark::State& state) {
    const auto [WIDTH, HEIGHT] = screenOf(state);
    const std::vector<std::uint32_t> source(std::size_t(WIDTH) * HEIGHT, 0x5A5A5A);
    std::vector<std::uint32_t> destination(source.size());
    for (auto _ : state) {
        for (int by = 0; by < WIDTH; by += BLOCK) {
            for (int bx = 0; bx < HEIGHT; bx += BLOCK) {
                for (int y = by; y < std::min(by + BLOCK, WIDTH); ++y) {
                    std::uint32_t* out = destination.data() + std::size_t(y) * HEIGHT;
                    for (int x = bx; x < std::min(bx + BLOCK, HEIGHT); ++x) out[x] = source[std::size_t(x) * WIDTH + y];
                }
            }
        }
        benchmark::ClobberMemory();
    }
    Report(state);
}

void Cases(benchmark::internal::Benchmark* b, std::initializer_list<std::pair<int, int>> cases) {
    b->ArgNames({"bpp", "rotate", "rows"});
    for (const std::int64_t rows : pxbench::SCREEN_ROWS) {
        for (const auto& [bits, rotate] : cases) b->Args({bits, rotate, rows});
    }
}

BENCHMARK(PaintDirect)->Apply([](benchmark::internal::Benchmark* b) {
    Cases(b, {{8, 0}, {16, 0}, {24, 0}, {32, 0}, {8, 1}, {16, 1}, {24, 1}, {32, 1},
              {8, 2}, {16, 2}, {24, 2}, {32, 2}, {8, 3}, {16, 3}, {24, 3}, {32, 3}});
});
BENCHMARK(Memcpy)->Apply([](benchmark::internal::Benchmark* b) { Cases(b, {{16, 0}, {24, 0}, {32, 0}}); });
BENCHMARK(MemcpyHalfTurn)->Apply([](benchmark::internal::Benchmark* b) { Cases(b, {{16, 2}, {24, 2}, {32, 2}}); });
BENCHMARK(MemcpyLookedUp)->Apply([](benchmark::internal::Benchmark* b) { Cases(b, {{8, 0}, {8, 2}}); });
BENCHMARK(BlockedTranspose)->Apply([](benchmark::internal::Benchmark* b) {
    Cases(b, {{8, 1}, {16, 1}, {24, 1}, {32, 1}, {8, 3}, {16, 3}, {24, 3}, {32, 3}});
});

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv,
                                  {{"paint 1:1 vs memcpy of the window", "PaintDirect", "Memcpy",
                                    "desktop-like screen (rows:1080 1920x1080, rows:2160 3840x2160) into a 32-bit window", 2.0},
                                   {"half-turned paint 1:1 vs memcpy of the window", "PaintDirect", "MemcpyHalfTurn",
                                    "desktop-like screen (rows:1080 1920x1080, rows:2160 3840x2160) into a 32-bit window", 1.3},
                                   {"8-bit paint 1:1 vs memcpy of the window", "PaintDirect", "MemcpyLookedUp",
                                    "desktop-like screen (rows:1080 1920x1080, rows:2160 3840x2160) into a 32-bit window", 1.5},
                                   {"turned paint 1:1 vs a 32x32 blocked transpose", "PaintDirect", "BlockedTranspose",
                                    "desktop-like screen (rows:1080 1920x1080, rows:2160 3840x2160) into a 32-bit window", 1.2}});
}

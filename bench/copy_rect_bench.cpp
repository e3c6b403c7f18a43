// Copy-rectangle messages scrolling a 32-bit canvas up by 16 rows, sent as one
// rectangle or as square tiles, against memmove of the same rows. Prints the
// ratio of the two times for each tile side (0: one rectangle).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_canvas.h"
#include "pixora/Decoder.h"
#include "ratio_reporter.h"
#include "replay_stream.h"
#include "sender/copy_rect_message.h"
#include "sender/flz2_test_screen.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int SCROLL = 16;
constexpr RectHeader AREA{0, 0, WIDTH, HEIGHT - SCROLL};

void CopyRectScroll(benchmark::State& state) {
    const int side = int(state.range(0));
    pxbench::BenchCanvas target(WIDTH, HEIGHT, 32);
    if (!target.created) return state.SkipWithError("no canvas");
    const std::vector<std::uint8_t> screen = sender::desktopLikeScreen(WIDTH, HEIGHT, 4, 1);
    if (!target.canvas.PutPixels(screen.data(), 0, 0, WIDTH, HEIGHT, WIDTH * 4)) {
        return state.SkipWithError("no pixels");
    }
    const sender::CopyRect message =
        sender::makeCopyRect(0, -SCROLL, side == 0 ? std::vector{AREA} : sender::tileArea(AREA, side, side));
    pxbench::ReplayStream stream(message.payload);
    Decoder decoder;
    decoder.m_canvas = &target.canvas;
    decoder.m_stream = &stream;
    for (auto _ : state) {
        stream.rewind();
        decoder.Decode(&message.header);
        target.canvas.FlushDirtyRegion();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * WIDTH * (HEIGHT - SCROLL) * 4);
    state.counters["rectangles"] = message.header.count;
}

void Memmove(benchmark::State& state) {
    std::vector<std::uint8_t> pixels = sender::desktopLikeScreen(WIDTH, HEIGHT, 4, 1);
    const std::size_t row = std::size_t(WIDTH) * 4;
    for (auto _ : state) {
        for (int y = 0; y < HEIGHT - SCROLL; ++y) {
            std::memmove(&pixels[y * row], &pixels[(y + SCROLL) * row], row);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * WIDTH * (HEIGHT - SCROLL) * 4);
}

BENCHMARK(CopyRectScroll)->ArgName("tile")->Arg(0)->Arg(256)->Arg(64);
BENCHMARK(Memmove)->ArgName("tile")->Arg(0)->Arg(256)->Arg(64);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv,
                                  {{"copy-rectangle / memmove time", "CopyRectScroll", "Memmove"}});
}

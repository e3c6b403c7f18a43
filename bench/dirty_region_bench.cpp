// 1000 rectangles of 32 x 32 pixels in one update message, laid out in a grid
// with 1-pixel gaps between them against the same rectangles side by side:
// the gaps keep the dirty region at 1000 boxes where the adjacent rectangles
// merge into one, so the ratio shows what the region costs per rectangle.
// 'R' at 32 bits and 'Z' at 16 bits, each message decoded and flushed.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_canvas.h"
#include "decode_loop.h"
#include "pixora/FlzDec.h"
#include "pixora/ZipDec.h"
#include "ratio_reporter.h"
#include "screen_size.h"
#include "replay_stream.h"
#include "sender/flz2_message.h"
#include "sender/flz2_test_screen.h"
#include "sender/zip_message.h"

namespace {

constexpr int SIDE = 32;

// A grid of 40 x 25 rectangles on 1920x1080, as many more as the screen is larger.
struct Grid {
    explicit Grid(const benchmark::State& state)
        : size(pxbench::screenOfRows(state.range(1))), columns(40 * size.width / 1920), rows(25 * size.height / 1080) {}
    int count() const { return columns * rows; }

    // Rectangle k, `gap` pixels apart from its neighbours.
    RectHeader rect(int k, int gap) const {
        const int x = (k % columns) * (SIDE + gap);
        const int y = (k / columns) * (SIDE + gap);
        return {std::int16_t(x), std::int16_t(y), std::int16_t(x + SIDE), std::int16_t(y + SIDE)};
    }

    // The rows of rectangle k, cut from a desktop-like screen.
    std::vector<std::uint8_t> pixels(const std::vector<std::uint8_t>& screen, int k, int bytesPerPixel) const {
        const RectHeader r = rect(k, 1);
        std::vector<std::uint8_t> out;
        const std::size_t line = std::size_t(SIDE) * bytesPerPixel;
        for (int y = r.top; y < r.bottom; ++y) {
            const auto* start = screen.data() + (std::size_t(y) * std::size_t(size.width) + r.left) * bytesPerPixel;
            out.insert(out.end(), start, start + line);
        }
        return out;
    }

    pxbench::ScreenSize size;
    int columns;
    int rows;
};

sender::Flz2Message flz2Message(const Grid& grid, int gap) {
    const std::vector<std::uint8_t> screen = sender::desktopLikeScreen(grid.size.width, grid.size.height, 4, 1);
    sender::Flz2MessageBuilder builder;
    for (int k = 0; k < grid.count(); ++k) {
        builder.addRectangle(grid.rect(k, gap), 4, grid.pixels(screen, k, 4), sender::Flz2Chunking::Compressed);
    }
    return builder.message();
}

sender::ZipMessage zipMessage(const Grid& grid, int gap) {
    const std::vector<std::uint8_t> screen = sender::desktopLikeScreen(grid.size.width, grid.size.height, 2, 1);
    std::vector<sender::ZipRect> rects;
    for (int k = 0; k < grid.count(); ++k) rects.push_back({grid.rect(k, gap), grid.pixels(screen, k, 2)});
    sender::ZipMessageBuilder builder(2);
    return builder.build({rects}).front();
}

void Report(benchmark::State& state, const Grid& grid, int bytesPerPixel) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * grid.count() * SIDE * SIDE * bytesPerPixel);
}

void Flz2Rects(benchmark::State& state, int gap) {
    const Grid grid(state);
    const sender::Flz2Message message = flz2Message(grid, gap);
    pxbench::BenchCanvas target(grid.size.width, grid.size.height, 32);
    if (!target.created) return state.SkipWithError("no canvas");
    pxbench::ReplayStream stream(message.payload);
    Flz2Dec decoder;
    decoder.m_canvas = &target.canvas;
    decoder.m_stream = &stream;
    pxbench::decodeRepeatedly(state, decoder, stream, target.canvas, message.header);
    Report(state, grid, 4);
}

void ZipRects(benchmark::State& state, int gap) {
    const Grid grid(state);
    const sender::ZipMessage message = zipMessage(grid, gap);
    pxbench::BenchCanvas target(grid.size.width, grid.size.height, 16);
    if (!target.created) return state.SkipWithError("no canvas");
    pxbench::ReplayStream stream(message.payload);
    pxbench::ZipBenchDecoder zip(stream, target.canvas, 16);
    if (!zip.ready()) return state.SkipWithError("no buffer");
    pxbench::decodeRepeatedly(state, zip.decoder, stream, target.canvas, message.header, &zip.reader);
    Report(state, grid, 2);
}

void Flz2Gaps(benchmark::State& state) { Flz2Rects(state, 1); }
void Flz2Adjacent(benchmark::State& state) { Flz2Rects(state, 0); }
void ZipGaps(benchmark::State& state) { ZipRects(state, 1); }
void ZipAdjacent(benchmark::State& state) { ZipRects(state, 0); }

void Cases(benchmark::internal::Benchmark* b, std::int64_t bits) {
    b->ArgNames({"bpp", "rows"})->ArgsProduct({{bits}, pxbench::SCREEN_ROWS});
}

BENCHMARK(Flz2Gaps)->Apply([](benchmark::internal::Benchmark* b) { Cases(b, 32); });
BENCHMARK(Flz2Adjacent)->Apply([](benchmark::internal::Benchmark* b) { Cases(b, 32); });
BENCHMARK(ZipGaps)->Apply([](benchmark::internal::Benchmark* b) { Cases(b, 16); });
BENCHMARK(ZipAdjacent)->Apply([](benchmark::internal::Benchmark* b) { Cases(b, 16); });

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv,
                                  {{"'R' rectangles with 1-pixel gaps vs adjacent", "Flz2Gaps", "Flz2Adjacent",
                                    "32x32 desktop-like pieces (rows:1080 1000 on 1920x1080, rows:2160 4000 on 3840x2160)", 1.3},
                                   {"'Z' rectangles with 1-pixel gaps vs adjacent", "ZipGaps", "ZipAdjacent",
                                    "32x32 desktop-like pieces (rows:1080 1000 on 1920x1080, rows:2160 4000 on 3840x2160)", 1.3}});
}

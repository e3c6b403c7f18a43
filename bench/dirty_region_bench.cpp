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
#include "replay_stream.h"
#include "sender/flz2_message.h"
#include "sender/flz2_test_screen.h"
#include "sender/zip_message.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int SIDE = 32;
constexpr int COLUMNS = 40;
constexpr int ROWS = 25;

// Rectangle k of the grid, `gap` pixels apart.
RectHeader gridRect(int k, int gap) {
    const int x = (k % COLUMNS) * (SIDE + gap);
    const int y = (k / COLUMNS) * (SIDE + gap);
    return {std::int16_t(x), std::int16_t(y), std::int16_t(x + SIDE), std::int16_t(y + SIDE)};
}

// The rows of rectangle k, cut from a desktop-like screen.
std::vector<std::uint8_t> rectPixels(const std::vector<std::uint8_t>& screen, int k, int bytesPerPixel) {
    const RectHeader r = gridRect(k, 1);
    std::vector<std::uint8_t> rows;
    const std::size_t line = std::size_t(SIDE) * bytesPerPixel;
    for (int y = r.top; y < r.bottom; ++y) {
        const auto* start = screen.data() + (std::size_t(y) * WIDTH + r.left) * bytesPerPixel;
        rows.insert(rows.end(), start, start + line);
    }
    return rows;
}

sender::Flz2Message flz2Message(int gap) {
    const std::vector<std::uint8_t> screen = sender::desktopLikeScreen(WIDTH, HEIGHT, 4, 1);
    sender::Flz2MessageBuilder builder;
    for (int k = 0; k < COLUMNS * ROWS; ++k) {
        builder.addRectangle(gridRect(k, gap), 4, rectPixels(screen, k, 4), sender::Flz2Chunking::Compressed);
    }
    return builder.message();
}

sender::ZipMessage zipMessage(int gap) {
    const std::vector<std::uint8_t> screen = sender::desktopLikeScreen(WIDTH, HEIGHT, 2, 1);
    std::vector<sender::ZipRect> rects;
    for (int k = 0; k < COLUMNS * ROWS; ++k) rects.push_back({gridRect(k, gap), rectPixels(screen, k, 2)});
    sender::ZipMessageBuilder builder(2);
    return builder.build({rects}).front();
}

void Report(benchmark::State& state, int bytesPerPixel) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * COLUMNS * ROWS * SIDE * SIDE * bytesPerPixel);
}

void Flz2Rects(benchmark::State& state, int gap) {
    const sender::Flz2Message message = flz2Message(gap);
    pxbench::BenchCanvas target(WIDTH, HEIGHT, 32);
    if (!target.created) return state.SkipWithError("no canvas");
    pxbench::ReplayStream stream(message.payload);
    Flz2Dec decoder;
    decoder.m_canvas = &target.canvas;
    decoder.m_stream = &stream;
    pxbench::decodeRepeatedly(state, decoder, stream, target.canvas, message.header);
    Report(state, 4);
}

void ZipRects(benchmark::State& state, int gap) {
    const sender::ZipMessage message = zipMessage(gap);
    pxbench::BenchCanvas target(WIDTH, HEIGHT, 16);
    if (!target.created) return state.SkipWithError("no canvas");
    pxbench::ReplayStream stream(message.payload);
    pxbench::ZipBenchDecoder zip(stream, target.canvas, 16);
    if (!zip.ready()) return state.SkipWithError("no buffer");
    pxbench::decodeRepeatedly(state, zip.decoder, stream, target.canvas, message.header, &zip.reader);
    Report(state, 2);
}

void Flz2Gaps(benchmark::State& state) { Flz2Rects(state, 1); }
void Flz2Adjacent(benchmark::State& state) { Flz2Rects(state, 0); }
void ZipGaps(benchmark::State& state) { ZipRects(state, 1); }
void ZipAdjacent(benchmark::State& state) { ZipRects(state, 0); }

BENCHMARK(Flz2Gaps)->ArgName("bpp")->Arg(32);
BENCHMARK(Flz2Adjacent)->ArgName("bpp")->Arg(32);
BENCHMARK(ZipGaps)->ArgName("bpp")->Arg(16);
BENCHMARK(ZipAdjacent)->ArgName("bpp")->Arg(16);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv,
                                  {{"'R' 1000 rectangles with 1-pixel gaps vs adjacent", "Flz2Gaps", "Flz2Adjacent",
                                    "32x32 desktop-like pieces, 1 M pixels", 1.3},
                                   {"'Z' 1000 rectangles with 1-pixel gaps vs adjacent", "ZipGaps", "ZipAdjacent",
                                    "32x32 desktop-like pieces, 1 M pixels", 1.3}});
}

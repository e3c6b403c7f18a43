// Plain 'X' frames, read from the payload stream straight into the canvas
// pixels, against memcpy of the same bytes. Prints the ratio of the two times
// for each pixel size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_canvas.h"
#include "pixora/Decoder.h"
#include "ratio_reporter.h"
#include "screen_size.h"
#include "replay_stream.h"
#include "sender/flz2_test_screen.h"
#include "sender/plain_frame_message.h"

namespace {

// Arguments: bits a pixel, rows of the screen.
std::vector<std::uint8_t> frameBytes(const benchmark::State& state) {
    const pxbench::ScreenSize size = pxbench::screenOfRows(state.range(1));
    return sender::desktopLikeScreen(size.width, size.height, int(state.range(0)) / 8, 1);
}

void PlainFrame(benchmark::State& state) {
    const int bits = int(state.range(0));
    const pxbench::ScreenSize size = pxbench::screenOfRows(state.range(1));
    pxbench::BenchCanvas target(size.width, size.height, bits);
    if (!target.created) return state.SkipWithError("no canvas");
    const sender::PlainFrame frame = sender::makePlainFrame(frameBytes(state));
    pxbench::ReplayStream stream(frame.payload);
    Decoder decoder;
    decoder.m_canvas = &target.canvas;
    decoder.m_stream = &stream;
    for (auto _ : state) {
        stream.rewind();
        decoder.Decode(&frame.header);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(frame.payload.size()));
}

void Memcpy(benchmark::State& state) {
    const std::vector<std::uint8_t> source = frameBytes(state);
    std::vector<std::uint8_t> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}

// A frame is one message of at most 8,388,607 bytes: at 3840x2160 only 8 bits fit.
void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bpp", "rows"})->Args({8, 1080})->Args({16, 1080})->Args({32, 1080})->Args({8, 2160});
}

BENCHMARK(PlainFrame)->Apply(Cases);
BENCHMARK(Memcpy)->Apply(Cases);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv, {{"'X' frame vs memcpy", "PlainFrame", "Memcpy", "frame from the payload stream (rows:1080 1920x1080, rows:2160 3840x2160)"}});
}

// Plain 'X' frames, read from the payload stream straight into the canvas
// pixels, against memcpy of the same bytes. Prints the ratio of the two times
// for each pixel size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_canvas.h"
#include "pixora/Decoder.h"
#include "ratio_reporter.h"
#include "replay_stream.h"
#include "sender/flz2_test_screen.h"
#include "sender/plain_frame_message.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;

std::vector<std::uint8_t> frameBytes(int bitsPerPixel) {
    return sender::desktopLikeScreen(WIDTH, HEIGHT, bitsPerPixel / 8, 1);
}

void PlainFrame(benchmark::State& state) {
    const int bits = int(state.range(0));
    pxbench::BenchCanvas target(WIDTH, HEIGHT, bits);
    if (!target.created) return state.SkipWithError("no canvas");
    const sender::PlainFrame frame = sender::makePlainFrame(frameBytes(bits));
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
    const std::vector<std::uint8_t> source = frameBytes(int(state.range(0)));
    std::vector<std::uint8_t> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}

BENCHMARK(PlainFrame)->ArgName("bpp")->Arg(8)->Arg(16)->Arg(32);
BENCHMARK(Memcpy)->ArgName("bpp")->Arg(8)->Arg(16)->Arg(32);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv, {{"'X' frame vs memcpy", "PlainFrame", "Memcpy", "1920x1080 frame from the payload stream"}});
}

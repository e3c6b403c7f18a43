// Zip messages (run-length samples in the chunked raw-deflate stream, drawn in
// strips) against zlib inflating the same chunks alone. Each run decodes one
// desktop-like screen sent as full-width bands, from a fresh inflate state.
// Prints the ratio of the two times for each sample size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <map>
#include <vector>

#include "bench_canvas.h"
#include "decode_loop.h"
#include "pixora/ZipDec.h"
#include "ratio_reporter.h"
#include "replay_stream.h"
#include "sender/flz2_test_screen.h"
#include "sender/zip_message.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int BAND = 64;

const sender::ZipMessage& screenMessage(int bits) {
    static std::map<int, sender::ZipMessage> made;
    auto found = made.find(bits);
    if (found != made.end()) return found->second;
    const int sampleSize = bits / 8;
    const std::vector<std::uint8_t> screen = sender::desktopLikeScreen(WIDTH, HEIGHT, sampleSize, 1);
    const std::size_t row = std::size_t(WIDTH) * sampleSize;
    std::vector<sender::ZipRect> bands;
    for (int top = 0; top < HEIGHT; top += BAND) {
        const int bottom = std::min(top + BAND, HEIGHT);
        bands.push_back(
            {{0, std::int16_t(top), WIDTH, std::int16_t(bottom)},
             {screen.begin() + std::ptrdiff_t(top * row), screen.begin() + std::ptrdiff_t(bottom * row)}});
    }
    sender::ZipMessageBuilder builder(sampleSize);
    return made.emplace(bits, builder.build({bands}).front()).first->second;
}

void Report(benchmark::State& state, const sender::ZipMessage& message) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * WIDTH * HEIGHT * (state.range(0) / 8));
    state.counters["payload bytes"] = double(message.payload.size());
}

void ZipDecode(benchmark::State& state) {
    const int bits = int(state.range(0));
    const sender::ZipMessage& message = screenMessage(bits);
    pxbench::BenchCanvas target(WIDTH, HEIGHT, bits);
    if (!target.created) return state.SkipWithError("no canvas");
    pxbench::ReplayStream stream(message.payload);
    pxbench::ZipBenchDecoder zip(stream, target.canvas, bits);
    if (!zip.ready()) return state.SkipWithError("no buffer");
    pxbench::decodeRepeatedly(state, zip.decoder, stream, target.canvas, message.header, &zip.reader);
    Report(state, message);
}

void ZlibInflate(benchmark::State& state) {
    const sender::ZipMessage& message = screenMessage(int(state.range(0)));
    std::vector<std::uint8_t> output(0x20000);
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return state.SkipWithError("no inflater");
    const std::vector<std::uint8_t>& wire = message.payload;
    for (auto _ : state) {
        inflateReset(&zs);
        for (std::size_t p = 0; p + 2 <= wire.size();) {
            const std::size_t length = wire[p] | wire[p + 1] << 8;
            zs.next_in = const_cast<Bytef*>(&wire[p + 2]);
            zs.avail_in = uInt(length);
            do {
                zs.next_out = output.data();
                zs.avail_out = uInt(output.size());
                if (inflate(&zs, Z_SYNC_FLUSH) != Z_OK && length != 0) return state.SkipWithError("inflate");
            } while (zs.avail_in != 0);
            p += 2 + length;
        }
        benchmark::ClobberMemory();
    }
    inflateEnd(&zs);
    Report(state, message);
}

BENCHMARK(ZipDecode)->ArgName("bpp")->Arg(8)->Arg(16);
BENCHMARK(ZlibInflate)->ArgName("bpp")->Arg(8)->Arg(16);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv,
                                  {{"'Z' vs zlib inflating the same chunks", "ZipDecode", "ZlibInflate",
                                    "desktop-like 1920x1080 in 64-row bands", 1.4}});
}

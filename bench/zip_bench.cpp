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
#include "screen_size.h"
#include "sender/flz2_test_screen.h"
#include "sender/zip_message.h"

namespace {

constexpr int BAND = 64;

// The screen of the state's arguments (bits a pixel, rows) in 64-row bands.
const sender::ZipMessage& screenMessage(const benchmark::State& state) {
    static std::map<std::pair<std::int64_t, std::int64_t>, sender::ZipMessage> made;
    const std::pair key{state.range(0), state.range(1)};
    auto found = made.find(key);
    if (found != made.end()) return found->second;
    const int sampleSize = int(key.first) / 8;
    const pxbench::ScreenSize size = pxbench::screenOfRows(key.second);
    const std::vector<std::uint8_t> screen = sender::desktopLikeScreen(size.width, size.height, sampleSize, 1);
    const std::size_t row = std::size_t(size.width) * sampleSize;
    std::vector<sender::ZipRect> bands;
    for (int top = 0; top < size.height; top += BAND) {
        const int bottom = std::min(top + BAND, size.height);
        bands.push_back(
            {{0, std::int16_t(top), std::int16_t(size.width), std::int16_t(bottom)},
             {screen.begin() + std::ptrdiff_t(top * row), screen.begin() + std::ptrdiff_t(bottom * row)}});
    }
    sender::ZipMessageBuilder builder(sampleSize);
    return made.emplace(key, builder.build({bands}).front()).first->second;
}

void Report(benchmark::State& state, const sender::ZipMessage& message) {
    const pxbench::ScreenSize size = pxbench::screenOfRows(state.range(1));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * size.width * size.height * (state.range(0) / 8));
    state.counters["payload bytes"] = double(message.payload.size());
}

void ZipDecode(benchmark::State& state) {
    const int bits = int(state.range(0));
    const sender::ZipMessage& message = screenMessage(state);
    const pxbench::ScreenSize size = pxbench::screenOfRows(state.range(1));
    pxbench::BenchCanvas target(size.width, size.height, bits);
    if (!target.created) return state.SkipWithError("no canvas");
    pxbench::ReplayStream stream(message.payload);
    pxbench::ZipBenchDecoder zip(stream, target.canvas, bits);
    if (!zip.ready()) return state.SkipWithError("no buffer");
    pxbench::decodeRepeatedly(state, zip.decoder, stream, target.canvas, message.header, &zip.reader);
    Report(state, message);
}

void ZlibInflate(benchmark::State& state) {
    const sender::ZipMessage& message = screenMessage(state);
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

void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bpp", "rows"})->ArgsProduct({{8, 16}, pxbench::SCREEN_ROWS});
}

BENCHMARK(ZipDecode)->Apply(Cases);
BENCHMARK(ZlibInflate)->Apply(Cases);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv,
                                  {{"'Z' vs zlib inflating the same chunks", "ZipDecode", "ZlibInflate",
                                    "desktop-like screen (rows:1080 1920x1080, rows:2160 3840x2160) in 64-row bands", 1.4}});
}

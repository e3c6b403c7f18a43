// FLZ2 block decompression against LZ4 on the same desktop-like chunks: each
// screen is cut into the chunks an 'R' message carries and compressed by both.
// After the runs the program prints FLZ2's time over LZ4's per pixel size.

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "flz010/flzB.h"
#include "ratio_reporter.h"
#include "screen_size.h"
#include "sender/flz2_compress.h"
#include "sender/flz2_test_screen.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Chunks {
    std::vector<Bytes> flz2;
    std::vector<Bytes> lz4;
    std::size_t total = 0;
    std::size_t flz2Total = 0;
    std::size_t lz4Total = 0;
};

Chunks makeChunks(int bitsPerPixel, pxbench::ScreenSize size) {
    const int bytesPerPixel = bitsPerPixel / 8;
    const Bytes screen = sender::desktopLikeScreen(size.width, size.height, bytesPerPixel, 1);
    const std::size_t rowBytes = std::size_t(size.width) * bytesPerPixel;
    const std::size_t chunkBytes = FLZB_MAX_OUTPUT / rowBytes * rowBytes;
    Chunks chunks;
    FlzHashTable table;
    Bytes check(FLZB_MAX_OUTPUT);
    for (std::size_t offset = 0; offset < screen.size(); offset += chunkBytes) {
        const Bytes piece(screen.begin() + offset,
                          screen.begin() + std::min(offset + chunkBytes, screen.size()));
        Bytes flz2 = sender::flz2Compress(piece);
        if (flzB_decompress(table, flz2.data(), flz2.size(), check.data(), check.size()) !=
                std::int32_t(piece.size()) ||
            !std::equal(piece.begin(), piece.end(), check.begin())) {
            throw std::runtime_error("FLZ2 round trip failed");
        }
        Bytes lz4(LZ4_compressBound(int(piece.size())));
        lz4.resize(LZ4_compress_default(reinterpret_cast<const char*>(piece.data()),
                                        reinterpret_cast<char*>(lz4.data()), int(piece.size()),
                                        int(lz4.size())));
        chunks.flz2Total += flz2.size();
        chunks.lz4Total += lz4.size();
        chunks.total += piece.size();
        chunks.flz2.push_back(std::move(flz2));
        chunks.lz4.push_back(std::move(lz4));
    }
    return chunks;
}

// For the state's arguments: bits a pixel, rows of the screen.
const Chunks& chunksFor(const benchmark::State& state) {
    static std::map<std::pair<std::int64_t, std::int64_t>, Chunks> made;
    const std::pair key{state.range(0), state.range(1)};
    auto found = made.find(key);
    if (found == made.end()) {
        found = made.emplace(key, makeChunks(int(key.first), pxbench::screenOfRows(key.second))).first;
    }
    return found->second;
}

void report(benchmark::State& state, const Chunks& chunks, std::size_t compressed) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(chunks.total));
    state.counters["compressed%"] = 100.0 * double(compressed) / double(chunks.total);
}

void Flz2Decompress(benchmark::State& state) {
    const Chunks& chunks = chunksFor(state);
    FlzHashTable table;
    Bytes output(FLZB_MAX_OUTPUT);
    for (auto _ : state) {
        for (const Bytes& block : chunks.flz2) {
            benchmark::DoNotOptimize(
                flzB_decompress(table, block.data(), block.size(), output.data(), output.size()));
        }
        benchmark::ClobberMemory();
    }
    report(state, chunks, chunks.flz2Total);
}

void Lz4Decompress(benchmark::State& state) {
    const Chunks& chunks = chunksFor(state);
    Bytes output(FLZB_MAX_OUTPUT);
    for (auto _ : state) {
        for (const Bytes& block : chunks.lz4) {
            benchmark::DoNotOptimize(LZ4_decompress_safe(
                reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(output.data()),
                int(block.size()), int(output.size())));
        }
        benchmark::ClobberMemory();
    }
    report(state, chunks, chunks.lz4Total);
}

void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bpp", "rows"})->ArgsProduct({{8, 16, 24, 32}, pxbench::SCREEN_ROWS});
}

BENCHMARK(Flz2Decompress)->Apply(Cases);
BENCHMARK(Lz4Decompress)->Apply(Cases);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv,
                                  {{"'R' vs LZ4 on the same screen", "Flz2Decompress", "Lz4Decompress",
                                    "desktop-like screen (rows:1080 1920x1080, rows:2160 3840x2160) in 'R' chunks", 2.0}});
}

// A tile-cache message of 480 hits of 64 x 64 pixels (a 1920 x 1024 area of a
// 32-bit canvas) through the screen decoder, the dirty region flushed after
// it, against plain row copies of the same slots onto the same places.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "pixora/DecorderThread.h"
#include "pixora/PixoraMobile.h"
#include "posix/host.h"
#include "ratio_reporter.h"
#include "replay_stream.h"
#include "sender/flz2_test_screen.h"
#include "sender/tile_cache_message.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int SIDE = 64;
constexpr int COLUMNS = WIDTH / SIDE;
constexpr int TILES = 480;

std::vector<TileRecord> hitRecords() {
    std::vector<TileRecord> records;
    for (int k = 0; k < TILES; ++k) {
        records.push_back({std::uint32_t(k), std::uint16_t(k % COLUMNS * SIDE), std::uint16_t(k / COLUMNS * SIDE),
                           SIDE, SIDE});
    }
    return records;
}

// The slots filled with a desktop-like screen, 64 x 64 pixels each.
void fillSlots(std::uint8_t* store) {
    const std::vector<std::uint8_t> screen = sender::desktopLikeScreen(SIDE, SIDE * TILES, 4, 2);
    std::memcpy(store, screen.data(), screen.size());
}

void Report(benchmark::State& state) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * TILES * SIDE * SIDE * 4);
}

void TileHits(benchmark::State& state) {
    const sender::TileMessage message = sender::makeTileCacheMessage(CACHE_HIT, hitRecords());
    pxbench::ReplayStream stream(message.payload);
    DecoderOptions options{};
    options.flags = OPT_DECODER | OPT_VIEW_BPP | OPT_STRETCH | OPT_STREAM | OPT_CACHE;
    options.encoding = 'X';
    options.viewBpp = 32;
    options.hostBpp = 32;
    options.serverRatio = {1, 1, {0, 0}};
    options.stream.pointer = &stream;
    options.screenRect = {0, 0, WIDTH, HEIGHT};
    options.cacheCount = TILES;
    HWND window = pxhost::createWindow(WIDTH, HEIGHT);
    auto* decoder = static_cast<DecoderImpl*>(Pixora_Create(&options, window));
    if (decoder == nullptr || decoder->tileCache() == nullptr) return state.SkipWithError("no decoder");
    fillSlots(decoder->tileCache()->GetSlot(0));
    for (auto _ : state) {
        stream.rewind();
        decoder->Decode(&message.header);
        decoder->canvas()->FlushDirtyRegion();
        benchmark::ClobberMemory();
    }
    Pixora_Delete(decoder);
    pxhost::destroyWindow(window);
    Report(state);
}

void RowCopies(benchmark::State& state) {
    std::vector<std::uint8_t> store(std::size_t(TILES) * SIDE * SIDE * 4);
    std::vector<std::uint8_t> canvas(std::size_t(WIDTH) * HEIGHT * 4);
    fillSlots(store.data());
    const std::vector<TileRecord> records = hitRecords();
    for (auto _ : state) {
        for (const TileRecord& r : records) {
            const std::uint8_t* slot = store.data() + std::size_t(r.crc) * SIDE * SIDE * 4;
            std::uint8_t* to = canvas.data() + (std::size_t(r.y) * WIDTH + r.x) * 4;
            for (int row = 0; row < r.h; ++row) {
                std::memcpy(to + std::size_t(row) * WIDTH * 4, slot + std::size_t(row) * SIDE * 4,
                            std::size_t(r.w) * 4);
            }
        }
        benchmark::ClobberMemory();
    }
    Report(state);
}

BENCHMARK(TileHits)->ArgName("tiles")->Arg(TILES);
BENCHMARK(RowCopies)->ArgName("tiles")->Arg(TILES);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv, {{"tile hits vs plain row copies", "TileHits", "RowCopies",
                                                "480 hits of 64x64, 32-bit canvas", 1.2}});
}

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
#include "screen_size.h"
#include "replay_stream.h"
#include "sender/flz2_test_screen.h"
#include "sender/tile_cache_message.h"

namespace {

constexpr int SIDE = 64;

// The screen of the argument's rows, and the whole tiles that cover it.
struct Screen {
    explicit Screen(const benchmark::State& state) : size(pxbench::screenOfRows(state.range(0))) {}
    int columns() const { return size.width / SIDE; }
    int tiles() const { return columns() * (size.height / SIDE); }
    pxbench::ScreenSize size;
};

std::vector<TileRecord> hitRecords(const Screen& screen) {
    std::vector<TileRecord> records;
    for (int k = 0; k < screen.tiles(); ++k) {
        records.push_back({std::uint32_t(k), std::uint16_t(k % screen.columns() * SIDE),
                           std::uint16_t(k / screen.columns() * SIDE), SIDE, SIDE});
    }
    return records;
}

// The slots filled with a desktop-like screen, 64 x 64 pixels each.
void fillSlots(std::uint8_t* store, int tiles) {
    const std::vector<std::uint8_t> screen = sender::desktopLikeScreen(SIDE, SIDE * tiles, 4, 2);
    std::memcpy(store, screen.data(), screen.size());
}

void Report(benchmark::State& state, const Screen& screen) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * screen.tiles() * SIDE * SIDE * 4);
}

void TileHits(benchmark::State& state) {
    const Screen screen(state);
    const sender::TileMessage message = sender::makeTileCacheMessage(CACHE_HIT, hitRecords(screen));
    pxbench::ReplayStream stream(message.payload);
    DecoderOptions options{};
    options.flags = OPT_DECODER | OPT_VIEW_BPP | OPT_STRETCH | OPT_STREAM | OPT_CACHE;
    options.encoding = 'X';
    options.viewBpp = 32;
    options.hostBpp = 32;
    options.serverRatio = {1, 1, {0, 0}};
    options.stream.pointer = &stream;
    options.screenRect = {0, 0, screen.size.width, screen.size.height};
    options.cacheCount = screen.tiles();
    HWND window = pxhost::createWindow(screen.size.width, screen.size.height);
    DecoderImpl* decoder = DecoderImpl::fromInterface(Pixora_Create(&options, window));
    if (decoder == nullptr || decoder->tileCache() == nullptr) return state.SkipWithError("no decoder");
    fillSlots(decoder->tileCache()->GetSlot(0), screen.tiles());
    for (auto _ : state) {
        stream.rewind();
        decoder->Decode(&message.header);
        decoder->canvas()->FlushDirtyRegion();
        benchmark::ClobberMemory();
    }
    Pixora_Delete(decoder->asInterface());
    pxhost::destroyWindow(window);
    Report(state, screen);
}

void RowCopies(benchmark::State& state) {
    const Screen screen(state);
    const std::size_t width = std::size_t(screen.size.width);
    std::vector<std::uint8_t> store(std::size_t(screen.tiles()) * SIDE * SIDE * 4);
    std::vector<std::uint8_t> canvas(width * std::size_t(screen.size.height) * 4);
    fillSlots(store.data(), screen.tiles());
    const std::vector<TileRecord> records = hitRecords(screen);
    for (auto _ : state) {
        for (const TileRecord& r : records) {
            const std::uint8_t* slot = store.data() + std::size_t(r.crc) * SIDE * SIDE * 4;
            std::uint8_t* to = canvas.data() + (std::size_t(r.y) * width + r.x) * 4;
            for (int row = 0; row < r.h; ++row) {
                std::memcpy(to + std::size_t(row) * width * 4, slot + std::size_t(row) * SIDE * 4,
                            std::size_t(r.w) * 4);
            }
        }
        benchmark::ClobberMemory();
    }
    Report(state, screen);
}

BENCHMARK(TileHits)->ArgName("rows")->ArgsProduct({pxbench::SCREEN_ROWS});
BENCHMARK(RowCopies)->ArgName("rows")->ArgsProduct({pxbench::SCREEN_ROWS});

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv, {{"tile hits vs plain row copies", "TileHits", "RowCopies",
                                                "hits of 64x64 covering the screen, 32-bit canvas (rows:1080 480 on 1920x1080, rows:2160 1980 on 3840x2160)", 1.2}});
}

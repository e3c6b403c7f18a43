// Copy-rectangle messages scrolling a 32-bit canvas of each screen size up by 16 rows, sent as one
// rectangle or as square tiles, against memmove of the same row segments in
// the same order (for tiles: each tile's rows, tile after tile). Prints the
// ratio of the two times for each tile side (0: one rectangle). Then the
// longest list a message holds, 65,535 pixels shifted right and up, which the
// decoder must re-sort: the whole message, and its copy order against a
// stable sort of the same entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench_canvas.h"
#include "decode_loop.h"
#include "pixora/Decoder.h"
#include "pixora/copy_rect_order.h"
#include "ratio_reporter.h"
#include "replay_stream.h"
#include "screen_size.h"
#include "sender/copy_rect_message.h"
#include "sender/flz2_test_screen.h"

namespace {

// The canvas of the longest list.
constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int SCROLL = 16;

// Arguments of the scroll: tile side (0: one rectangle), rows of the screen.
pxbench::ScreenSize screenOf(const benchmark::State& state) { return pxbench::screenOfRows(state.range(1)); }

// The rectangles of the scroll of a screen in tiles of side `side`.
std::vector<RectHeader> scrollRectangles(int side, pxbench::ScreenSize size) {
    const RectHeader area{0, 0, std::int16_t(size.width), std::int16_t(size.height - SCROLL)};
    return side == 0 ? std::vector{area} : sender::tileArea(area, side, side);
}

void CopyRectScroll(benchmark::State& state) {
    const int side = int(state.range(0));
    const auto [width, height] = screenOf(state);
    pxbench::BenchCanvas target(width, height, 32);
    if (!target.created) return state.SkipWithError("no canvas");
    const std::vector<std::uint8_t> screen = sender::desktopLikeScreen(width, height, 4, 1);
    if (!target.canvas.PutPixels(screen.data(), 0, 0, width, height, width * 4)) {
        return state.SkipWithError("no pixels");
    }
    const sender::CopyRect message = sender::makeCopyRect(0, -SCROLL, scrollRectangles(side, {width, height}));
    pxbench::ReplayStream stream(message.payload);
    Decoder decoder;
    decoder.m_canvas = &target.canvas;
    decoder.m_stream = &stream;
    pxbench::decodeRepeatedly(state, decoder, stream, target.canvas, message.header);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * width * (height - SCROLL) * 4);
    state.counters["rectangles"] = message.header.count;
}

// The rows of the message's rectangles, in its order, top row first (the
// source lies below).
struct Segment {
    std::size_t to;
    std::size_t bytes;
};

void Memmove(benchmark::State& state) {
    const auto [width, height] = screenOf(state);
    std::vector<std::uint8_t> pixels = sender::desktopLikeScreen(width, height, 4, 1);
    const std::size_t row = std::size_t(width) * 4;
    std::vector<Segment> segments;
    for (const RectHeader& r : scrollRectangles(int(state.range(0)), {width, height})) {
        for (int y = r.top; y < r.bottom; ++y) {
            segments.push_back({y * row + std::size_t(r.left) * 4, std::size_t(r.right - r.left) * 4});
        }
    }
    const std::size_t down = SCROLL * row;
    for (auto _ : state) {
        for (const Segment& s : segments) std::memmove(&pixels[s.to], &pixels[s.to + down], s.bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * width * (height - SCROLL) * 4);
}

// 255 x 257 single pixels moved one to the right and one up.
const sender::CopyRect& longestList() {
    static const sender::CopyRect message = sender::makeCopyRect(1, -1, sender::tileArea({8, 8, 263, 265}, 1, 1));
    return message;
}

void CopyRectLongestList(benchmark::State& state) {
    pxbench::BenchCanvas target(WIDTH, HEIGHT, 32);
    if (!target.created) return state.SkipWithError("no canvas");
    const sender::CopyRect& message = longestList();
    pxbench::ReplayStream stream(message.payload);
    Decoder decoder;
    decoder.m_canvas = &target.canvas;
    decoder.m_stream = &stream;
    pxbench::decodeRepeatedly(state, decoder, stream, target.canvas, message.header);
    state.counters["rectangles"] = message.header.count;
}

constexpr std::size_t SHIFT_BYTES = 4;

void CopyOrderSort(benchmark::State& state) {
    const sender::CopyRect& message = longestList();
    const std::uint8_t* entries = message.payload.data() + SHIFT_BYTES;
    CopyRectOrder order;
    for (auto _ : state) {
        benchmark::DoNotOptimize(order.prepare(entries, message.header.count, 1, -1));
        benchmark::DoNotOptimize(order[0]);
    }
}

struct Entry {
    std::int16_t left, top, right, bottom;
};

void StableSortEntries(benchmark::State& state) {
    const sender::CopyRect& message = longestList();
    std::vector<Entry> listed(message.header.count);
    std::memcpy(listed.data(), message.payload.data() + SHIFT_BYTES, listed.size() * sizeof(Entry));
    std::vector<Entry> entries;
    for (auto _ : state) {
        entries = listed;
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.top < b.top || (a.top == b.top && a.left > b.left);
        });
        benchmark::DoNotOptimize(entries.data());
    }
}

BENCHMARK(CopyRectLongestList)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyOrderSort)->Unit(benchmark::kMillisecond);
BENCHMARK(StableSortEntries)->Unit(benchmark::kMillisecond);
void ScrollCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"tile", "rows"});
    for (const std::int64_t rows : pxbench::SCREEN_ROWS) {
        for (const int side : {0, 256, 64}) b->Args({side, rows});
    }
}

BENCHMARK(CopyRectScroll)->Apply(ScrollCases);
BENCHMARK(Memmove)->Apply(ScrollCases);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(
        argc, argv,
        {{"copy-rectangle vs memmove of the same segments", "CopyRectScroll", "Memmove",
          "scroll by 16 rows at 32 bits (rows:1080 1920x1080, rows:2160 3840x2160; tile 0: one rectangle)", 1.3},
         {"copy-rectangle longest list vs stable sort", "CopyRectLongestList", "StableSortEntries",
          "65,535 rectangles, dx > 0, dy < 0: whole message", 0, "milliseconds"},
         {"copy-rectangle order vs stable sort", "CopyOrderSort", "StableSortEntries",
          "the same 65,535 entries: copy order alone", 0, "linear-logarithmic, the selection's order"}});
}

// Memory a screen decoder holds after a session of each encoding at 1920x1080
// and 3840x2160 (30 frames of the demo desktop, played and painted), against
// what it needs: its canvas's pixels and its caches' own bytes (tile store,
// cursor slots, the inflater's state and window for 'Z', the JPEG arena for
// 'T'). Held is the heap's growth over the decoder's life (the C library's
// count of bytes in use, mapped blocks included), less the viewer's window; a
// first session beforehand leaves out what the process sets up once. 'X'
// is shown at 8 bits at 3840x2160 (demo_sessions.h).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "counter_table.h"
#include "demo_sessions.h"
#include "pixora/DecorderThread.h"
#include "pixora/TightDec.h"
#include "sender/demo_session.h"
#include "sender/session_player.h"

namespace {

constexpr int FRAMES = 30;
constexpr double GOAL = 1.1;

// Bytes of the heap in use; -1 where the C library does not count them.
std::int64_t heapBytes() {
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return std::int64_t(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

void playAll(sender::SessionPlayer& player, const sender::DemoSession& demo) {
    std::size_t next = 0;
    for (const std::size_t end : demo.frameEnds) {
        for (; next < end; ++next) player.play(next);
        player.paint();
    }
}

// The canvas's pixels and the caches' own bytes.
std::int64_t neededBytes(DecoderImpl& decoder, char encoding) {
    const Canvas& canvas = *decoder.canvas();
    std::int64_t bytes = std::int64_t(canvas.layout().stride) * canvas.Height();
    if (const TileCache* tiles = decoder.tileCache()) bytes += std::int64_t(tiles->count()) * tiles->tileBytes();
    bytes += std::int64_t(decoder.cursorCache().capacity()) * std::int64_t(sizeof(HCURSOR));
    if (encoding == 'Z') bytes += decoder.GetStreamStateSize();
    if (const auto* tight = dynamic_cast<const TightDec*>(decoder.decoder())) {
        bytes += std::int64_t(tight->jpeg().ImageArenaBytes());
    }
    return bytes;
}

void Held(benchmark::State& state, char encoding) {
    if (heapBytes() < 0) return state.SkipWithError("the C library counts no heap bytes here");
    const sender::DemoSession demo = sender::buildDemoSession(pxbench::demoSettingsAt(encoding, state.range(0), FRAMES));
    {
        sender::SessionPlayer first(demo.session, sender::linkedLibrary());
        playAll(first, demo);
    }
    const SIZE size = sender::canvasSizeOf(demo.session.options);
    double held = 0;
    double needed = 0;
    for (auto _ : state) {
        const std::int64_t start = heapBytes();
        const HWND window = pxhost::createWindow(size.cx, size.cy);
        const std::int64_t windowBytes = heapBytes() - start;
        pxhost::destroyWindow(window);
        const std::int64_t before = heapBytes();
        sender::SessionPlayer player(demo.session, sender::linkedLibrary());
        playAll(player, demo);
        held = double(heapBytes() - before - windowBytes);
        needed = double(neededBytes(*DecoderImpl::fromInterface(&player.decoder()), encoding));
    }
    state.counters["held"] = held;
    state.counters["needed"] = needed;
}

void Sizes(benchmark::internal::Benchmark* b) { b->ArgName("height")->Arg(1080)->Arg(2160)->Iterations(1); }

BENCHMARK_CAPTURE(Held, X, 'X')->Apply(Sizes);
BENCHMARK_CAPTURE(Held, R, 'R')->Apply(Sizes);
BENCHMARK_CAPTURE(Held, Z, 'Z')->Apply(Sizes);
BENCHMARK_CAPTURE(Held, T, 'T')->Apply(Sizes);

void printRows(const pxbench::CounterFigures& figures) {
    for (const auto& [key, counters] : figures) {
        const auto held = counters.find("held");
        const auto needed = counters.find("needed");
        if (held == counters.end() || needed == counters.end() || needed->second <= 0) continue;
        const char encoding = key.first.back();
        const int height = std::stoi(key.second.substr(key.second.find(':') + 1));
        const sender::DemoSettings settings = pxbench::demoSettingsAt(encoding, height, FRAMES);
        const double ratio = held->second / needed->second;
        std::printf("| memory per screen decoder, %c %dx%d | after 30 frames of the demo desktop at %d bits; "
                    "limit: canvas + tile store + cursor slots + inflater + JPEG arena | %.2f MB held | %.2f MB | "
                    "%.2f | %s |\n",
                    encoding, settings.width, settings.height, sender::demoDepth(settings), held->second / 1e6,
                    needed->second / 1e6, ratio, pxbench::goalText("<=", GOAL, ratio <= GOAL).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) { return pxbench::runWithCounterTable(argc, argv, printRows); }

// A 1920x1080 session of the demo desktop per encoding, played as a viewer
// plays it, through the exported API of the shared library: every message
// decoded, the window painted after each frame. Against copying one window
// of 32-bit pixels per frame, the least a painted frame costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "demo_sessions.h"
#include "ratio_reporter.h"
#include "sender/session_player.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int FRAMES = 30;
constexpr std::int64_t WINDOW_BYTES = std::int64_t{WIDTH} * HEIGHT * 4;

const sender::DemoSession& demo(char encoding) {
    return pxbench::demoSession({encoding, WIDTH, HEIGHT, FRAMES});
}

// Time per frame; over the whole run, since the set-up between runs is not timed.
void setFrameCounters(benchmark::State& state) {
    state.counters[pxbench::FRAME_MS] =
        benchmark::Counter(double(FRAMES) * 1e-3, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void Replay(benchmark::State& state, char encoding) {
    const sender::DemoSession& session = demo(encoding);
    sender::PlayTimes total;
    for (auto _ : state) {
        state.PauseTiming();
        {
            sender::SessionPlayer player(session.session, sender::linkedLibrary());
            state.ResumeTiming();
            std::size_t next = 0;
            for (const std::size_t end : session.frameEnds) {
                for (; next < end; ++next) player.play(next);
                player.paint();
            }
            state.PauseTiming();
            total.decodeSeconds += player.times().decodeSeconds;
            total.paintSeconds += player.times().paintSeconds;
        }
        state.ResumeTiming();
    }
    const double frames = double(state.iterations()) * FRAMES;
    state.counters["decode ms/frame"] = total.decodeSeconds * 1e3 / frames;
    state.counters["paint ms/frame"] = total.paintSeconds * 1e3 / frames;
    setFrameCounters(state);
}

void WindowCopies(benchmark::State& state, char) {
    const std::size_t bytes = std::size_t{WINDOW_BYTES};
    std::vector<std::uint8_t> canvas(bytes, 0x3C);
    std::vector<std::uint8_t> window(bytes);
    for (auto _ : state) {
        for (int frame = 0; frame < FRAMES; ++frame) {
            std::memcpy(window.data(), canvas.data(), window.size());
            benchmark::ClobberMemory();
        }
    }
    setFrameCounters(state);
}

BENCHMARK_CAPTURE(Replay, X, 'X')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Replay, R, 'R')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Replay, Z, 'Z')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Replay, T, 'T')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WindowCopies, X, 'X')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WindowCopies, R, 'R')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WindowCopies, Z, 'Z')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WindowCopies, T, 'T')->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv,
                                  {{"replay 1080p, decode and paint", "Replay", "WindowCopies",
                                    "30 frames of the demo desktop through the exported API; limit: one window copy a frame"}});
}

// A 1920x1080 session of the demo desktop per encoding, played as a viewer
// plays it, through the exported API of the shared library: every message
// decoded, the window painted after each frame. Against the sum of the
// limits of the work each frame does (replay_limits.h).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "demo_sessions.h"
#include "ratio_reporter.h"
#include "replay_limits.h"
#include "sender/session_player.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int FRAMES = 30;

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

// The rectangles of the window's invalid region.
std::vector<RECT> invalidRects(HWND window) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(window, region, FALSE);
    std::vector<std::uint8_t> data(GetRegionData(region, 0, nullptr));
    auto* header = reinterpret_cast<RGNDATA*>(data.data());
    std::vector<RECT> rects;
    if (!data.empty() && GetRegionData(region, DWORD(data.size()), header) != 0) {
        const auto* first = reinterpret_cast<const RECT*>(header->Buffer);
        rects.assign(first, first + header->rdh.nCount);
    }
    DeleteObject(region);
    return rects;
}

// The frames' limits, worked out while the session plays once.
pxbench::FrameLimits& limitsOf(char encoding) {
    static std::map<char, std::unique_ptr<pxbench::FrameLimits>> made;
    std::unique_ptr<pxbench::FrameLimits>& limits = made[encoding];
    if (limits == nullptr) {
        const sender::DemoSession& session = demo(encoding);
        limits = std::make_unique<pxbench::FrameLimits>(WIDTH, HEIGHT, sender::demoBitDepth(encoding) / 8);
        sender::SessionPlayer player(session.session, sender::linkedLibrary());
        std::size_t next = 0;
        for (const std::size_t end : session.frameEnds) {
            for (; next < end; ++next) {
                limits->add(session.session, session.session.records[next], encoding);
                player.play(next);
            }
            limits->endFrame(invalidRects(player.windowHandle()));
            player.paint();
        }
    }
    return *limits;
}

void FrameLimits(benchmark::State& state, char encoding) {
    pxbench::FrameLimits& limits = limitsOf(encoding);
    for (auto _ : state) {
        limits.run();
        benchmark::ClobberMemory();
    }
    setFrameCounters(state);
}

BENCHMARK_CAPTURE(Replay, X, 'X')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Replay, R, 'R')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Replay, Z, 'Z')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Replay, T, 'T')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FrameLimits, X, 'X')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FrameLimits, R, 'R')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FrameLimits, Z, 'Z')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FrameLimits, T, 'T')->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv,
                                  {{"replay 1080p, decode and paint", "Replay", "FrameLimits",
                                    "30 frames of the demo desktop through the exported API; limit: the sum of the "
                                    "limits of each frame's decode and paint work",
                                    1.3}});
}

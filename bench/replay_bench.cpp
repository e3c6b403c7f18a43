// A session of the demo desktop per encoding at 1920x1080 and 3840x2160 (the
// argument "rows", screen_size.h), played as a viewer plays it, through the
// exported API of the shared library: every message decoded, the window
// painted after each frame. Against the sum of the limits of the work each
// frame does (replay_limits.h). 'X' is shown at 8 bits at 3840x2160
// (demo_sessions.h).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "demo_sessions.h"
#include "ratio_reporter.h"
#include "replay_limits.h"
#include "screen_size.h"
#include "sender/session_player.h"

namespace {

constexpr int FRAMES = 30;

const sender::DemoSession& demo(char encoding, std::int64_t rows) {
    return pxbench::demoSession(pxbench::demoSettingsAt(encoding, rows, FRAMES));
}

// Time per frame; over the whole run, since the set-up between runs is not timed.
void setFrameCounters(benchmark::State& state) {
    state.counters[pxbench::FRAME_MS] =
        benchmark::Counter(double(FRAMES) * 1e-3, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void Replay(benchmark::State& state, char encoding) {
    const sender::DemoSession& session = demo(encoding, state.range(0));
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
pxbench::FrameLimits& limitsOf(char encoding, std::int64_t rows) {
    static std::map<std::pair<char, std::int64_t>, std::unique_ptr<pxbench::FrameLimits>> made;
    std::unique_ptr<pxbench::FrameLimits>& limits = made[{encoding, rows}];
    if (limits == nullptr) {
        const sender::DemoSettings settings = pxbench::demoSettingsAt(encoding, rows, FRAMES);
        const sender::DemoSession& session = pxbench::demoSession(settings);
        limits = std::make_unique<pxbench::FrameLimits>(settings.width, settings.height,
                                                        sender::demoDepth(settings) / 8);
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
    pxbench::FrameLimits& limits = limitsOf(encoding, state.range(0));
    for (auto _ : state) {
        limits.run();
        benchmark::ClobberMemory();
    }
    setFrameCounters(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgName("rows")->ArgsProduct({pxbench::SCREEN_ROWS})->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(Replay, X, 'X')->Apply(Sizes);
BENCHMARK_CAPTURE(Replay, R, 'R')->Apply(Sizes);
BENCHMARK_CAPTURE(Replay, Z, 'Z')->Apply(Sizes);
BENCHMARK_CAPTURE(Replay, T, 'T')->Apply(Sizes);
BENCHMARK_CAPTURE(FrameLimits, X, 'X')->Apply(Sizes);
BENCHMARK_CAPTURE(FrameLimits, R, 'R')->Apply(Sizes);
BENCHMARK_CAPTURE(FrameLimits, Z, 'Z')->Apply(Sizes);
BENCHMARK_CAPTURE(FrameLimits, T, 'T')->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv,
                                  {{"replay, decode and paint", "Replay", "FrameLimits",
                                    "30 frames of the demo desktop (rows:1080 1920x1080, rows:2160 3840x2160, 'X' "
                                    "there at 8 bits) through the exported API; limit: the sum of the limits of each "
                                    "frame's decode and paint work",
                                    1.3}});
}

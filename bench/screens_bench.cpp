// Several screens at once: 1, 2, 4 and 8 screen decoders, each on a thread of
// its own replaying its own session of the demo desktop (1920x1080 and
// 3840x2160, the argument "rows" of screen_size.h; 'X' there at 8 bits)
// through the exported API and painting its own window after every frame. Against the
// same number of threads each copying one window of 32-bit pixels a frame:
// what the machine's memory lets that many threads do. The row of N screens
// compares how far each scales from one thread to N: frames a second of N
// screens over those of one, against the copies' same figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "counter_table.h"
#include "demo_sessions.h"
#include "screen_size.h"
#include "sender/session_player.h"

namespace {

constexpr int FRAMES = 30;
constexpr double SCALING_GOAL = 0.8;

using Clock = std::chrono::steady_clock;

// The cores this program may run on: a row of more screens than cores
// measures the scheduler, not the library.
int coresAllowed() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
    return int(std::thread::hardware_concurrency());
}

const sender::DemoSession& demo(char encoding, std::int64_t rows) {
    return pxbench::demoSession(pxbench::demoSettingsAt(encoding, rows, FRAMES));
}

// Starts `threads` threads that each prepare (untimed), wait for the others,
// run their work and leave their state for cleanup by its destructor; returns
// the wall time from the common start to the last one's end.
double runTogether(int threads, const std::function<std::function<void()>()>& prepare) {
    std::mutex mutex;
    std::condition_variable changed;
    int ready = 0;
    bool go = false;
    Clock::time_point start;
    std::vector<Clock::time_point> ends(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const std::function<void()> work = prepare();
            {
                std::unique_lock lock(mutex);
                ++ready;
                changed.notify_all();
                changed.wait(lock, [&] { return go; });
            }
            work();
            ends[std::size_t(t)] = Clock::now();
        });
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ready == threads; });
        go = true;
        start = Clock::now();
    }
    changed.notify_all();
    for (std::thread& worker : workers) worker.join();
    Clock::time_point last = start;
    for (const Clock::time_point end : ends) last = std::max(last, end);
    return std::chrono::duration<double>(last - start).count();
}

// Frames a second of all threads together over the wall time of the runs (a
// rate counter would divide by the processor time of the waiting main thread).
void setFramesCounter(benchmark::State& state, int threads, double seconds) {
    state.counters["frames/s"] = double(threads) * FRAMES * double(state.iterations()) / seconds;
}

// Each thread makes its own copy of the session and its own player (window
// and screen decoder) on its own thread, as a viewer's screen thread does.
void Screens(benchmark::State& state, char encoding) {
    const int threads = int(state.range(0));
    if (threads > coresAllowed()) return state.SkipWithError("fewer cores than screens");
    const sender::Session& session = demo(encoding, state.range(1)).session;
    const std::vector<std::size_t>& frameEnds = demo(encoding, state.range(1)).frameEnds;
    double total = 0;
    for (auto _ : state) {
        const double seconds = runTogether(threads, [&] {
            auto own = std::make_shared<sender::Session>(session);
            auto player = std::make_shared<sender::SessionPlayer>(*own, sender::linkedLibrary());
            return [own, player, &frameEnds] {
                std::size_t next = 0;
                for (const std::size_t end : frameEnds) {
                    for (; next < end; ++next) player->play(next);
                    player->paint();
                }
            };
        });
        state.SetIterationTime(seconds);
        total += seconds;
    }
    setFramesCounter(state, threads, total);
}

void WindowCopies(benchmark::State& state, char) {
    const int threads = int(state.range(0));
    if (threads > coresAllowed()) return state.SkipWithError("fewer cores than screens");
    const pxbench::ScreenSize screen = pxbench::screenOfRows(state.range(1));
    const std::size_t windowBytes = std::size_t(screen.width) * std::size_t(screen.height) * 4;
    double total = 0;
    for (auto _ : state) {
        const double seconds = runTogether(threads, [windowBytes] {
            auto canvas = std::make_shared<std::vector<std::uint8_t>>(windowBytes, 0x3C);
            auto window = std::make_shared<std::vector<std::uint8_t>>(windowBytes);
            return [canvas, window] {
                for (int frame = 0; frame < FRAMES; ++frame) {
                    std::memcpy(window->data(), canvas->data(), window->size());
                    benchmark::ClobberMemory();
                }
            };
        });
        state.SetIterationTime(seconds);
        total += seconds;
    }
    setFramesCounter(state, threads, total);
}

void Counts(benchmark::internal::Benchmark* b) {
    b->ArgNames({"screens", "rows"})
        ->ArgsProduct({{1, 2, 4, 8}, pxbench::SCREEN_ROWS})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(Screens, X, 'X')->Apply(Counts);
BENCHMARK_CAPTURE(Screens, R, 'R')->Apply(Counts);
BENCHMARK_CAPTURE(Screens, Z, 'Z')->Apply(Counts);
BENCHMARK_CAPTURE(Screens, T, 'T')->Apply(Counts);
BENCHMARK_CAPTURE(WindowCopies, X, 'X')->Apply(Counts);
BENCHMARK_CAPTURE(WindowCopies, R, 'R')->Apply(Counts);
BENCHMARK_CAPTURE(WindowCopies, Z, 'Z')->Apply(Counts);
BENCHMARK_CAPTURE(WindowCopies, T, 'T')->Apply(Counts);

// The table's rows: for each encoding, size and count of screens, frames a
// second of all screens together, and the scaling from one thread to that
// count of ours over the copies'.
void printRows(const pxbench::CounterFigures& figures) {
    const auto rate = [&](const std::string& path, char encoding, int screens, std::int64_t rows) {
        const auto found = figures.find(
            {path + "/" + encoding, "screens:" + std::to_string(screens) + "/rows:" + std::to_string(rows)});
        if (found == figures.end()) return 0.0;
        const auto counter = found->second.find("frames/s");
        return counter == found->second.end() ? 0.0 : counter->second;
    };
    for (const char encoding : {'R', 'T', 'X', 'Z'}) {
        for (const std::int64_t rows : pxbench::SCREEN_ROWS) {
            const pxbench::ScreenSize screen = pxbench::screenOfRows(rows);
            for (const int screens : {2, 4, 8}) {
                const double ours = rate("Screens", encoding, screens, rows);
                const double limit = rate("WindowCopies", encoding, screens, rows);
                const double oursOne = rate("Screens", encoding, 1, rows);
                const double limitOne = rate("WindowCopies", encoding, 1, rows);
                if (ours == 0 || limit == 0 || oursOne == 0 || limitOne == 0) continue;
                const double ratio = (ours / oursOne) / (limit / limitOne);
                std::printf("| %d screens on %d threads vs %d threads copying, %c %dx%d | 30 frames of the demo "
                            "desktop each, replayed and painted; limit: one window copy a frame each | "
                            "%.0f frames/s (x %.2f) | %.0f frames/s (x %.2f) | %.2f | %s |\n",
                            screens, screens, screens, encoding, screen.width, screen.height, ours, ours / oursOne,
                            limit, limit / limitOne, ratio,
                            pxbench::goalText(">=", SCALING_GOAL, ratio >= SCALING_GOAL).c_str());
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) { return pxbench::runWithCounterTable(argc, argv, printRows); }

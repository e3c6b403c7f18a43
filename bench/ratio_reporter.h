// The console table, then for each argument the time of one benchmark over
// that of its yardstick, as "<label>, <argument>: <ratio>", and the same
// pairs as rows of the table scripts/bench gathers:
//   | path | content | throughput | limit | ratio | goal |
// With repetitions every figure is the median of the repetitions.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace pxbench {

// The counter of a benchmark that plays frames: milliseconds per frame.
inline constexpr const char* FRAME_MS = "ms/frame";

struct RatioPair {
    std::string label;
    std::string ours;
    std::string yardstick;
    // What the pair runs on, for the table.
    std::string content = {};
    // The largest ratio that meets the goal; 0 for a pair without one.
    double goal = 0;
    // A goal that is no ratio, shown as it stands.
    std::string goalText = {};
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that scripts read plain lines.
    explicit RatioReporter(std::vector<RatioPair> pairs)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular), m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // "Name/capture" as Name with the argument capture, like Name/arg.
            const std::string& name = run.run_name.function_name;
            const auto slash = name.find('/');
            std::string argument = slash == std::string::npos ? "" : name.substr(slash + 1);
            if (!run.run_name.args.empty()) argument += (argument.empty() ? "" : "/") + run.run_name.args;
            Measure& measure = m_measures[argument][name.substr(0, slash)];
            // Processor time: on a shared machine the wall clock also counts
            // the time the pinned core ran other programs (see
            // PXBENCH_WALL_CLOCK in CMakeLists.txt for where it cannot be).
            const double time = PXBENCH_WALL_CLOCK ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            const double seconds = time / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto counter = [&run](const char* key) {
                const auto found = run.counters.find(key);
                return found == run.counters.end() ? 0.0 : double(found->second);
            };
            const double bytesPerSecond = counter("bytes_per_second");
            const double frameMs = counter(FRAME_MS);
            if (run.run_type == Run::RT_Iteration) {
                measure.runSeconds.push_back(seconds);
                measure.runBytesPerSecond.push_back(bytesPerSecond);
                measure.runFrameMs.push_back(frameMs);
            } else if (run.aggregate_name == "median") {
                measure.medianSeconds = seconds;
                measure.medianBytesPerSecond = bytesPerSecond;
                measure.medianFrameMs = frameMs;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::vector<std::string> rows;
        for (const auto& [argument, measures] : m_measures) {
            for (const RatioPair& pair : m_pairs) {
                const auto ours = measures.find(pair.ours);
                const auto yardstick = measures.find(pair.yardstick);
                if (ours == measures.end() || yardstick == measures.end()) continue;
                const double ratio = ours->second.seconds() / yardstick->second.seconds();
                std::printf("%s, %s: %.2f\n", pair.label.c_str(), argument.c_str(), ratio);
                rows.push_back(tableRow(pair, argument, ours->second, yardstick->second, ratio));
            }
        }
        std::printf("| path | content | throughput | limit | ratio | goal |\n");
        for (const std::string& row : rows) std::printf("%s\n", row.c_str());
    }

private:
    struct Measure {
        std::vector<double> runSeconds;
        std::vector<double> runBytesPerSecond;
        std::vector<double> runFrameMs;
        double medianSeconds = 0;
        double medianBytesPerSecond = 0;
        double medianFrameMs = 0;

        double seconds() const { return medianSeconds > 0 ? medianSeconds : median(runSeconds); }
        double rate() const { return medianSeconds > 0 ? medianBytesPerSecond : median(runBytesPerSecond); }
        double frameMs() const { return medianSeconds > 0 ? medianFrameMs : median(runFrameMs); }
    };

    static double median(std::vector<double> values) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        const std::size_t half = values.size() / 2;
        return values.size() % 2 != 0 ? values[half] : (values[half - 1] + values[half]) / 2;
    }

    // Milliseconds a frame where the benchmark counts frames, bytes per
    // second where it counts bytes, else time per run.
    static std::string throughput(const Measure& measure) {
        char text[48];
        const double rate = measure.rate();
        const double seconds = measure.seconds();
        if (measure.frameMs() > 0) {
            std::snprintf(text, sizeof text, "%.3f ms/frame", measure.frameMs());
        } else if (rate >= 1e9) {
            std::snprintf(text, sizeof text, "%.2f GB/s", rate / 1e9);
        } else if (rate > 0) {
            std::snprintf(text, sizeof text, "%.0f MB/s", rate / 1e6);
        } else if (seconds >= 1e-3) {
            std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
        } else {
            std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
        }
        return text;
    }

    static std::string tableRow(const RatioPair& pair, const std::string& argument, const Measure& ours,
                                const Measure& yardstick, double ratio) {
        std::string goal = pair.goalText.empty() ? "-" : pair.goalText;
        if (pair.goal > 0) {
            char text[48];
            std::snprintf(text, sizeof text, "<= %.2f %s", pair.goal, ratio <= pair.goal ? "met" : "NOT met");
            goal = text;
        }
        char figure[16];
        std::snprintf(figure, sizeof figure, "%.2f", ratio);
        const std::string path = argument.empty() ? pair.label : pair.label + ", " + argument;
        return "| " + path + " | " + (pair.content.empty() ? "-" : pair.content) + " | " + throughput(ours) +
               " | " + throughput(yardstick) + " | " + figure + " | " + goal + " |";
    }

    std::vector<RatioPair> m_pairs;
    std::map<std::string, std::map<std::string, Measure>> m_measures;
};

// Runs the registered benchmarks with the reporter; main's body.
inline int runWithRatios(int argc, char** argv, std::vector<RatioPair> pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace pxbench

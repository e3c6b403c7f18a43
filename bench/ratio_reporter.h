// The console table, then for each argument the time of one benchmark over
// that of its yardstick, as "<label>, <argument>: <ratio>".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace pxbench {

struct RatioPair {
    std::string label;
    std::string ours;
    std::string yardstick;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<RatioPair> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.benchmark_name();
            const auto slash = name.find('/');
            const std::string argument = slash == std::string::npos ? "" : name.substr(slash + 1);
            m_times[argument][name.substr(0, slash)] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [argument, times] : m_times) {
            for (const RatioPair& pair : m_pairs) {
                const auto ours = times.find(pair.ours);
                const auto yardstick = times.find(pair.yardstick);
                if (ours == times.end() || yardstick == times.end()) continue;
                std::printf("%s, %s: %.2f\n", pair.label.c_str(), argument.c_str(),
                            ours->second / yardstick->second);
            }
        }
    }

private:
    std::vector<RatioPair> m_pairs;
    std::map<std::string, std::map<std::string, double>> m_times;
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

// The console table, then rows that a bench makes from its counters rather
// than from the times of pairs (ratio_reporter.h): for each benchmark, by
// "Function/capture" and its arguments ("Screens/R", "screens:4"), the median
// of each counter over the repetitions. The rows printer writes the
//   | path | content | throughput | limit | ratio | goal |
// rows that scripts/bench gathers.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace pxbench {

// Counter name to its median, for each benchmark name and its arguments.
using CounterFigures = std::map<std::pair<std::string, std::string>, std::map<std::string, double>>;

class CounterTableReporter : public benchmark::ConsoleReporter {
public:
    explicit CounterTableReporter(std::function<void(const CounterFigures&)> rows)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular), m_rows(std::move(rows)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || !(median || run.run_type == Run::RT_Iteration)) continue;
            auto& values = m_values[{run.run_name.function_name, run.run_name.args}];
            for (const auto& [name, counter] : run.counters) {
                Values& v = values[name];
                if (median) {
                    v.median = double(counter);
                    v.hasMedian = true;
                } else {
                    v.runs.push_back(double(counter));
                }
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        CounterFigures figures;
        for (const auto& [key, counters] : m_values) {
            for (const auto& [name, values] : counters) figures[key][name] = values.value();
        }
        std::printf("| path | content | throughput | limit | ratio | goal |\n");
        m_rows(figures);
    }

private:
    struct Values {
        std::vector<double> runs;
        double median = 0;
        bool hasMedian = false;
        double value() const {
            if (hasMedian || runs.empty()) return median;
            std::vector<double> sorted = runs;
            std::sort(sorted.begin(), sorted.end());
            const std::size_t half = sorted.size() / 2;
            return sorted.size() % 2 != 0 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
        }
    };

    std::function<void(const CounterFigures&)> m_rows;
    std::map<std::pair<std::string, std::string>, std::map<std::string, Values>> m_values;
};

// Runs the registered benchmarks with the reporter; main's body.
inline int runWithCounterTable(int argc, char** argv, std::function<void(const CounterFigures&)> rows) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CounterTableReporter reporter(std::move(rows));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// "met" or "NOT met" after the goal as the table shows it.
inline std::string goalText(const char* comparison, double goal, bool met) {
    char text[48];
    std::snprintf(text, sizeof text, "%s %.2f %s", comparison, goal, met ? "met" : "NOT met");
    return text;
}

}  // namespace pxbench

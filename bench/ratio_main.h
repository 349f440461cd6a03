// A benchmark main that prints, after the usual table, each measured case as a ratio against its
// baseline from the same run. Register pairs with ratioAgainst("case", "baseline") before main.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

inline std::vector<std::pair<std::string, std::string>>& ratioPairs() {
    static std::vector<std::pair<std::string, std::string>> pairs;
    return pairs;
}

inline bool ratioAgainst(std::string measured, std::string baseline) {
    ratioPairs().emplace_back(std::move(measured), std::move(baseline));
    return true;
}

// Ratios that are not of times (memory, sizes), worked out by a benchmark and printed with the
// others; the latest value under a name is printed.
inline std::map<std::string, double>& ratioValues() {
    static std::map<std::string, double> values;
    return values;
}

inline void ratioValue(const std::string& what, double value) {
    ratioValues()[what] = value;
}

// For a case whose time varies from run to run: five runs in milliseconds, of which the table
// shows the mean, the median and the spread; the ratios take the median.
inline void fiveRuns(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

// A counter of `name` per second of the case's time: `perIteration` of it each iteration.
inline void setRate(benchmark::State& state, const char* name, double perIteration = 1) {
    state.counters[name] =
        benchmark::Counter(perIteration * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Keeps the median real time of every benchmark (or its only run) by name, in seconds.
// The table is printed without colour: a reporter handed to the library does not follow
// --benchmark_color, and a colour escape left at the start of the first ratio line would hide it
// from `grep '^ratio'`.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // In seconds: a case and its baseline may be shown in different units.
            times_[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    void printRatios() const {
        for (const auto& [measured, baseline] : ratioPairs()) {
            const auto m = times_.find(measured), b = times_.find(baseline);
            if (m == times_.end() || b == times_.end() || b->second <= 0)
                continue;
            std::printf("ratio %s / %s = %.3f\n", measured.c_str(), baseline.c_str(),
                        m->second / b->second);
        }
        for (const auto& [what, value] : ratioValues())
            std::printf("ratio %s = %.3f\n", what.c_str(), value);
    }

  private:
    std::map<std::string, double> times_;
};

// A program whose reporter adds figures of its own passes it here.
inline int ratioMain(int argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

inline int ratioMain(int argc, char** argv) {
    RatioReporter reporter;
    return ratioMain(argc, argv, reporter);
}

} // namespace bench

#define RATIO_BENCHMARK_MAIN()                                                                     \
    int main(int argc, char** argv) {                                                              \
        return bench::ratioMain(argc, argv);                                                       \
    }

#pragma once
// Comparisons that stay meaningful on a busy machine: every benchmark runs repeated and
// interleaved with the others, and the fastest repetition stands for it (other work on the
// machine only ever slows a run down, so the minimum is the steadiest estimate of the code's
// own cost).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Registers fn under name with a "min" statistic over its repetitions.
template <typename Fn>
benchmark::internal::Benchmark* registerRepeated(const std::string& name, Fn fn) {
    return benchmark::RegisterBenchmark(name.c_str(), fn)
        ->ComputeStatistics("min", [](const std::vector<double>& times) {
            return *std::min_element(times.begin(), times.end());
        });
}

// Keeps the fastest CPU time per iteration (ns) of each benchmark while printing as usual.
class FastestRunReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool minimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (single || minimum)
                fastest[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // 0 when the benchmark did not run.
    double time(const std::string& name) const {
        auto best = fastest.find(name);
        return best != fastest.end() ? best->second : 0;
    }

  private:
    std::map<std::string, double> fastest;
};

// Initializes Google Benchmark with ten interleaved repetitions, aggregates only; arguments
// given on the command line come later and win.
inline void initializeRepeated(int argc, char** argv) {
    static std::vector<std::string> defaults = {"--benchmark_repetitions=10",
                                                "--benchmark_enable_random_interleaving=true",
                                                "--benchmark_display_aggregates_only=true"};
    static std::vector<char*> args;
    args = {argv[0]};
    for (std::string& option : defaults)
        args.push_back(option.data());
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}

} // namespace bench

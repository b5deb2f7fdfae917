// What the module's load entry spends on discovery before it returns to the host: the
// existence check over the VST3 folders and starting the scanner with its reader thread.
// The scan itself runs in the child and is not timed. Run from bin/, beside orvane-scanner.
#include <benchmark/benchmark.h>

#include <tavlo/module.h>

#include "discovery/bundle_search.h"
#include "discovery/scanner_launcher.h"
#include "module/module_state.h"

namespace {
tavlo_module_t* moduleForConfig() {
    // Opened, not loaded: only its name (and so its configuration folder) is wanted.
    static tavlo_module_t* module = [] {
        tavlo_module_t* opened = nullptr;
        tavlo_open_module(&opened, ORVANE_MODULE, nullptr);
        return opened;
    }();
    return module;
}
} // namespace

tavlo_module_t* orvaneModuleHandle() {
    return moduleForConfig();
}

static void BM_HasVST3Bundles(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(hasVST3Bundles());
}
BENCHMARK(BM_HasVST3Bundles)->Unit(benchmark::kMicrosecond);

static void BM_StartScanner(benchmark::State& state) {
    for (auto _ : state) {
        if (!startScanner(orvaneModuleHandle(), nullptr))
            state.SkipWithError(
                "no scan started (no bundle, or no orvane-scanner beside this program)");
        state.PauseTiming();
        stopScanner(); // waits for the scan in the child; not part of the start cost
        state.ResumeTiming();
    }
}
// One start per repetition, so the median shows the usual cost apart from the odd start that
// a busy machine's scheduler delays.
BENCHMARK(BM_StartScanner)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(60)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();

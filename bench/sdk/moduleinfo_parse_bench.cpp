// parseJson on a typical module information file (three classes, a compatibility entry,
// snapshots, trailing commas), as the scanner runs it once per bundle without a cache entry.
// The file comes from the source tree; a path on the command line replaces it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fastest_run.h"
#include "public.sdk/source/vst/moduleinfo/moduleinfoparser.h"

namespace {

void parseSample(benchmark::State& state, const std::string& sample) {
    for (auto _ : state) {
        auto info = Steinberg::ModuleInfoLib::parseJson(sample, nullptr);
        if (!info) {
            state.SkipWithError("the sample is refused");
            break;
        }
        benchmark::DoNotOptimize(info);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.size()));
}

} // namespace

int main(int argc, char** argv) {
    const char* path = ORVANE_MODULEINFO_SAMPLE;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-')
            path = argv[i];
    }
    std::ifstream in(path, std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    if (sample.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    bench::registerRepeated("parseJson", [&sample](benchmark::State& state) {
        parseSample(state, sample);
    })->Unit(benchmark::kMicrosecond);
    bench::initializeRepeated(argc, argv);
    bench::FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nparseJson on %zu bytes, fastest of the repetitions: %.2f us\n", sample.size(),
                reporter.time("parseJson"));
    benchmark::Shutdown();
    return 0;
}

// parseJson on a typical module information file (three classes, compatibility entry,
// snapshots, trailing commas), as the scanner runs it once per bundle without a cache entry.
// The file comes from the source tree; a path on the command line replaces it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "public.sdk/source/vst/moduleinfo/moduleinfoparser.h"

namespace {

std::string sample;

void BM_ParseModuleInfo(benchmark::State& state) {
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
BENCHMARK(BM_ParseModuleInfo)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* path = argc > 1 ? argv[1] : ORVANE_MODULEINFO_SAMPLE;
    std::ifstream in(path, std::ios::binary);
    sample.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (sample.empty())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

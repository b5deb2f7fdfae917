// The module's list load: reading vst3list.json (entry check included) and sorting it, for
// lists of 10,000 and 100,000 entries. Target: 10,000 entries in at most 50 ms.
// "list_load_bench --write N FOLDER" writes a list of N entries, then "list_load_bench
// --peak-memory FOLDER" loads it and prints the peak resident memory the load took against
// the file's size (target: at most twice the file size).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "bench/common/fastest_run.h"
#include "discovery/plugin_list_file.h"

namespace fs = std::filesystem;

namespace {

// A list of count entries over count / 2 existing bundle folders, as a large installation
// has them (two classes per bundle on average), every entry with the loader child's probe
// keys (layouts, side-chain, latency, editor, counts).
std::string writeList(const fs::path& folder, size_t count) {
    fs::create_directories(folder / "bundles");
    PluginListContents contents;
    for (size_t index = 0; index < count; ++index) {
        const std::string bundle = "Bundle" + std::to_string(index / 2);
        const fs::path path = folder / "bundles" / (bundle + ".vst3");
        if (index % 2 == 0)
            fs::create_directories(path);
        char id[33];
        std::snprintf(id, sizeof id, "%032zX", index * 2654435761u);
        VST3PluginInfo entry{"Effect " + std::to_string(index * 7919 % count),
                             id,
                             path.string(),
                             bundle,
                             true,
                             false,
                             {}};
        EffectTraits& traits = entry.traits;
        traits.probed = true;
        traits.vendor = "Vendor " + std::to_string(index % 97);
        traits.subCategories = "Fx|Dynamics|Stereo";
        traits.layouts = {{1, 1, 1}, {2, 2, 2}, {6, 6, 6}};
        traits.sidechainChannels = index % 3 == 0 ? 1 : 0;
        traits.latencySamples = static_cast<int>(index % 1024);
        traits.hasEditor = true;
        traits.parameterCount = static_cast<int>(index % 64);
        traits.programCount = static_cast<int>(index % 8);
        contents.entries.push_back(std::move(entry));
        contents.stamps[path.string()] = {1700000000000000000LL, 123456};
    }
    const std::string listPath = (folder / "vst3list.json").string();
    writePluginListContents(listPath, contents);
    return listPath;
}

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

fs::path scratch() {
    return fs::temp_directory_path() / ("orvane-list-bench-" + std::to_string(getpid()));
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = scratch();
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        writeList(argv[3], std::strtoull(argv[2], nullptr, 10));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) {
        // A list written by "--write N FOLDER" in another run, so that writing it does not
        // count.
        const std::string listPath = (fs::path(argv[2]) / "vst3list.json").string();
        const long before = peakKiB();
        auto contents = readPluginListContents(listPath);
        std::sort(contents->entries.begin(), contents->entries.end(), pluginListLess);
        const long after = peakKiB();
        const double fileMiB = static_cast<double>(fs::file_size(listPath)) / (1 << 20);
        std::printf("list load of %zu entries: file %.1f MiB, peak memory grew %.1f MiB (%.2fx; "
                    "target <= 2x)\n",
                    contents->entries.size(), fileMiB, (after - before) / 1024.0,
                    (after - before) / 1024.0 / fileMiB);
        return 0;
    }

    for (size_t count : {size_t(10000), size_t(100000)}) {
        const std::string listPath = writeList(folder / std::to_string(count), count);
        bench::registerRepeated("list_load/" + std::to_string(count), [listPath](
                                                                          benchmark::State& state) {
            for (auto _ : state) {
                auto contents = readPluginListContents(listPath);
                std::sort(contents->entries.begin(), contents->entries.end(), pluginListLess);
                benchmark::DoNotOptimize(contents);
            }
        })->Unit(benchmark::kMillisecond);
    }
    bench::initializeRepeated(argc, argv);
    bench::FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ms = reporter.time("list_load/10000"); // in the benchmark's unit, ms
    std::printf("list load of 10,000 entries: %.1f ms (target <= 50 ms) %s\n", ms,
                ms <= 50 ? "ok" : "MISSED");
    fs::remove_all(folder);
    return 0;
}

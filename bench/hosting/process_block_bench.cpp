// What VST3Plugin::processBlock costs on top of the effect's own process(): for each effect,
// one benchmark runs processBlock, the other calls the effect's process() directly on the same
// prepared process data. The work runs on a thread of its own while the main thread runs the
// Qt event loop with the output-change drain timer, as in the host. Printed per 10 ms block:
// the host overhead (difference of the two, us), the ratio (target <= 1.05), the same ratio for
// runBlock given the system time (the filter's call: one clock read per host packet), and the heap
// allocations and system calls on the audio thread in the steady state (targets 0), counted
// in a separate pass.
#include "bundle_class_id.h"
#include "counting_allocator.h"
#include "fastest_run.h"
#include "host_threads.h"
#include "hosting/speaker_arrangement.h"
#include "hosting/vst3_host_app.h"
#include "hosting/vst3_plugin.h"
#include "plugin_test_peer.h"
#include "syscall_counter.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kFrames = 480; // 10 ms at 48 kHz

struct Effect {
    const char* label;
    std::string bundle;
    tavlo_speaker_layout layout;
};

std::string fixtureBundle(const std::string& name) {
    const char* dir = std::getenv("ORVANE_FIXTURE_DIR");
    return std::string(dir != nullptr && *dir ? dir : ORVANE_FIXTURE_BUILD_DIR) + "/" + name +
           ".vst3";
}

// One loaded, processing effect with a sine in its main input, living on the main thread as
// the filter's effects do. Made and dropped on the benchmark thread.
class LoadedEffect {
  public:
    explicit LoadedEffect(const Effect& effect) : plugin(new VST3Plugin(nullptr)) {
        loaded = plugin->load(audioClassId(effect.bundle), effect.bundle, 48000, kFrames,
                              speakerArrangementFor(effect.layout));
        if (!loaded)
            return;
        plugin->moveToThread(QCoreApplication::instance()->thread());
        plugin->startProcessing();
        const int channels = effect.layout == TAVLO_SPEAKERS_MONO ? 1 : 2;
        float** in = plugin->mainInputChannels();
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < kFrames; ++i)
                in[c][i] = 0.8f * std::sin(2.0 * M_PI * 440.0 * i / 48000.0);
    }
    ~LoadedEffect() {
        if (loaded)
            bench::deleteOnMainThread(plugin);
        else
            delete plugin;
    }
    LoadedEffect(const LoadedEffect&) = delete;
    LoadedEffect& operator=(const LoadedEffect&) = delete;

    VST3Plugin* plugin;
    bool loaded = false;
};

enum class Mode {
    ProcessBlock, // processBlock; the main thread's timer drains the output changes
    // runBlock with the system time given, advanced by one block each time: what the filter
    // calls, reading the clock once per host packet
    RunBlockTimed,
    DirectProcess, // the effect's process() on the same data
};

void runBlocks(benchmark::State& state, const Effect& effect, Mode mode) {
    LoadedEffect loaded(effect);
    if (!loaded.loaded) {
        state.SkipWithError("the effect did not load");
        return;
    }
    VST3Plugin& plugin = *loaded.plugin;
    // Warm up: the SDK's parameter queues grow to what the effect reports.
    for (int i = 0; i < 100; ++i)
        plugin.processBlock(kFrames);
    Steinberg::Vst::IAudioProcessor* processor = VST3PluginTestPeer::processor(plugin);
    Steinberg::Vst::HostProcessData& data = VST3PluginTestPeer::processData(plugin);
    Steinberg::Vst::ParameterChanges* outChanges = VST3PluginTestPeer::outParamChanges(plugin);
    if (mode == Mode::DirectProcess) {
        for (auto _ : state) {
            // The effect's output changes would pile up otherwise; this is one store.
            outChanges->clearQueue();
            processor->process(data);
        }
    } else if (mode == Mode::RunBlockTimed) {
        int64_t systemTimeNs = 1000000000;
        for (auto _ : state) {
            plugin.runBlock(kFrames, systemTimeNs);
            systemTimeNs += 10000000;
        }
    } else {
        for (auto _ : state)
            plugin.processBlock(kFrames);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

struct SteadyCounts {
    double allocations = 0;
    double systemCalls = 0;
    bool trapped = false;
};

// Allocations and system calls per processBlock, on a fresh audio thread, after a warm-up.
SteadyCounts countPerBlock(const Effect& effect) {
    constexpr int kBlocks = 2000;
    LoadedEffect loaded(effect);
    SteadyCounts counts;
    if (!loaded.loaded)
        return counts;
    std::thread audio([&] {
        counts.trapped = bench::trapSystemCallsOnThisThread();
        for (int i = 0; i < 200; ++i)
            loaded.plugin->processBlock(kFrames);
        bench::AllocationCounter allocations;
        bench::SyscallCounter systemCalls;
        for (int i = 0; i < kBlocks; ++i)
            loaded.plugin->processBlock(kFrames);
        counts.allocations = double(allocations.count()) / kBlocks;
        counts.systemCalls = double(systemCalls.count()) / kBlocks;
    });
    audio.join();
    return counts;
}

const Effect kEffects[] = {
    {"Gain", fixtureBundle("Gain"), TAVLO_SPEAKERS_STEREO},
    // Reports an output parameter every block: the drain's cost on the audio thread.
    {"Meter", fixtureBundle("Meter"), TAVLO_SPEAKERS_STEREO},
    {"ZamComp", "/usr/lib/vst3/ZamComp.vst3", TAVLO_SPEAKERS_MONO},
    {"ZamCompX2", "/usr/lib/vst3/ZamCompX2.vst3", TAVLO_SPEAKERS_STEREO},
    {"ZaMaximX2", "/usr/lib/vst3/ZaMaximX2.vst3", TAVLO_SPEAKERS_STEREO},
};

int runAll(int argc, char** argv) {
    bench::checkCounters();
    for (const Effect& effect : kEffects) {
        bench::registerRepeated(
            std::string("directProcess/") + effect.label,
            [effect](benchmark::State& state) { runBlocks(state, effect, Mode::DirectProcess); });
        bench::registerRepeated(
            std::string("processBlock/") + effect.label,
            [effect](benchmark::State& state) { runBlocks(state, effect, Mode::ProcessBlock); });
        bench::registerRepeated(
            std::string("runBlockTimed/") + effect.label,
            [effect](benchmark::State& state) { runBlocks(state, effect, Mode::RunBlockTimed); });
    }
    bench::initializeRepeated(argc, argv);
    bench::FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nper 10 ms block, fastest of the repetitions; counts on the audio thread in "
                "the steady state\n");
    std::printf("  %-10s %12s %12s %10s %7s %12s %7s %8s %9s\n", "effect", "process() us",
                "processBlock", "overhead", "ratio", "timed block", "ratio", "allocs", "syscalls");
    for (const Effect& effect : kEffects) {
        const double block = reporter.time(std::string("processBlock/") + effect.label);
        const double direct = reporter.time(std::string("directProcess/") + effect.label);
        const double timed = reporter.time(std::string("runBlockTimed/") + effect.label);
        if (direct <= 0 || block <= 0)
            continue;
        const SteadyCounts counts = countPerBlock(effect);
        std::printf("  %-10s %12.3f %12.3f %10.3f %6.3fx %12.3f %6.3fx %8.2f %9.2f%s\n",
                    effect.label, direct / 1000.0, block / 1000.0, (block - direct) / 1000.0,
                    block / direct, timed / 1000.0, timed / direct, counts.allocations,
                    counts.systemCalls, counts.trapped ? "" : " (system calls not countable here)");
    }
    std::printf("targets: ratio <= 1.05, 0 allocations and 0 system calls per block\n");
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench::runAsHost(argc, argv, runAll);
}

// What VST3Plugin::processBlock costs on top of the effect's own process(): for each effect,
// one benchmark runs processBlock, the other calls the effect's process() directly on the same
// prepared process data. The ratio of the two is printed at the end (target: at most 1.05).
// A counting allocator reports the heap allocations per block that happen on the benchmark
// (audio) thread while the measured iterations run (target: 0 in the steady state).
#include "bundle_class_id.h"
#include "counting_allocator.h"
#include "fastest_run.h"
#include "filter/vst3_audio_data.h"
#include "discovery/class_id_text.h"
#include "hosting/speaker_arrangement.h"
#include "hosting/vst3_host_app.h"
#include "hosting/vst3_plugin.h"
#include "plugin_test_peer.h"

#include <public.sdk/source/vst/hosting/module.h>

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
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

// One loaded, processing effect with a sine in its main input.
class LoadedEffect {
  public:
    explicit LoadedEffect(const Effect& effect) : plugin(std::make_unique<VST3Plugin>(&owner)) {
        owner.suspended = false;
        loaded = plugin->load(audioClassId(effect.bundle), effect.bundle, 48000, kFrames,
                              speakerArrangementFor(effect.layout));
        if (!loaded)
            return;
        plugin->startProcessing();
        const int channels = effect.layout == TAVLO_SPEAKERS_MONO ? 1 : 2;
        float** in = plugin->mainInputChannels();
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < kFrames; ++i)
                in[c][i] = 0.8f * std::sin(2.0 * M_PI * 440.0 * i / 48000.0);
    }

    Vst3AudioData owner;
    std::unique_ptr<VST3Plugin> plugin;
    bool loaded = false;
};

enum class Mode {
    ProcessBlock,  // processBlock; a drain queued once stays pending (no event loop runs)
    DirectProcess, // the effect's process() on the same data
    // processBlock with the main thread's drain run after every block, as in the host: shows
    // the one queued call per block that an effect with output parameters costs.
    ProcessBlockWithDrains,
};

void runBlocks(benchmark::State& state, const Effect& effect, Mode mode) {
    LoadedEffect loaded(effect);
    if (!loaded.loaded) {
        state.SkipWithError("the effect did not load");
        return;
    }
    VST3Plugin& plugin = *loaded.plugin;
    // Warm up: the SDK's parameter queues grow to what the effect reports, a drain gets queued.
    for (int i = 0; i < 100; ++i)
        plugin.processBlock(kFrames);
    Steinberg::Vst::IAudioProcessor* processor = VST3PluginTestPeer::processor(plugin);
    Steinberg::Vst::HostProcessData& data = VST3PluginTestPeer::processData(plugin);
    Steinberg::Vst::ParameterChanges* outChanges = VST3PluginTestPeer::outParamChanges(plugin);

    long allocations = 0;
    {
        bench::AllocationCounter counter;
        if (mode == Mode::DirectProcess) {
            for (auto _ : state) {
                // The effect's output changes would pile up otherwise; this is one store.
                outChanges->clearQueue();
                processor->process(data);
            }
        } else if (mode == Mode::ProcessBlock) {
            for (auto _ : state)
                plugin.processBlock(kFrames);
        } else {
            for (auto _ : state) {
                plugin.processBlock(kFrames);
                counter.uncounted([] { QCoreApplication::processEvents(); });
            }
        }
        allocations = counter.count();
    }
    state.counters["allocs_per_block"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kFrames);
}

const Effect kEffects[] = {
    {"Gain", fixtureBundle("Gain"), TAVLO_SPEAKERS_STEREO},
    {"ZamComp", "/usr/lib/vst3/ZamComp.vst3", TAVLO_SPEAKERS_MONO},
    {"ZaMaximX2", "/usr/lib/vst3/ZaMaximX2.vst3", TAVLO_SPEAKERS_STEREO},
    // Reports an output parameter every block: the drains' cost on the audio thread.
    {"Meter", fixtureBundle("Meter"), TAVLO_SPEAKERS_STEREO},
};

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication app(argc, argv);
    createHostApp();
    for (const Effect& effect : kEffects) {
        bench::registerRepeated(
            std::string("directProcess/") + effect.label,
            [effect](benchmark::State& state) { runBlocks(state, effect, Mode::DirectProcess); });
        bench::registerRepeated(
            std::string("processBlock/") + effect.label,
            [effect](benchmark::State& state) { runBlocks(state, effect, Mode::ProcessBlock); });
        bench::registerRepeated(std::string("processBlockWithDrains/") + effect.label,
                                [effect](benchmark::State& state) {
                                    runBlocks(state, effect, Mode::ProcessBlockWithDrains);
                                });
    }
    bench::initializeRepeated(argc, argv);
    bench::FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nprocessBlock / direct process() (target <= 1.05), fastest of the repetitions:\n");
    for (const Effect& effect : kEffects) {
        const double block = reporter.time(std::string("processBlock/") + effect.label);
        const double direct = reporter.time(std::string("directProcess/") + effect.label);
        if (direct > 0)
            std::printf("  %-10s %.3fx\n", effect.label, block / direct);
    }
    benchmark::Shutdown();
    hostApp.reset();
    return 0;
}

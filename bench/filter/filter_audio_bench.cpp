// What the filter's audio path costs on top of the effect: vst3FilterAudio on 1024-frame
// stereo packets at 48 kHz against the bare process() loop on the same effect, in one run.
// Prints the host overhead per 10 ms block (difference of the two; target <= 2 us), the
// ratio (target <= 1.05 on ZaMaximX2) and the heap allocations per call on the audio thread
// in the steady state (target 0).
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <tavlo/tavlo.h>

#include "counting_allocator.h"
#include "fastest_run.h"
#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "fixture_ids.h"
#include "hosting/vst3_host_app.h"
#include "hosting/vst3_plugin.h"
#include "plugin_test_peer.h"

tavlo_module_t* orvaneModuleHandle() {
    return nullptr;
} // no plug-in list: paths in settings

namespace {

constexpr uint32_t kPacketFrames = 1024;
constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlockFrames = kRate / 100;

struct Effect {
    const char* label;
    std::string classId;
    std::string bundle;
};

std::vector<Effect> effects() {
    const char* dir = std::getenv("ORVANE_FIXTURE_DIR");
    const std::string fixtures = dir && *dir ? dir : ORVANE_FIXTURE_BUILD_DIR;
    return {
        {"Gain", orvane::fixtures::classIdText("Gain").data(), fixtures + "/Gain.vst3"},
        {"ZaMaximX2", "2046504473616C6332584D5A00000000", "/usr/lib/vst3/ZaMaximX2.vst3"},
        // Mono effects: two linked mono instances on the stereo track.
        {"MonoOnly", orvane::fixtures::classIdText("MonoOnly").data(), fixtures + "/MonoOnly.vst3"},
        {"ZamComp", "2046504473616C63504D435A00000000", "/usr/lib/vst3/ZamComp.vst3"},
    };
}

// A vst3_filter instance with the effect loaded, as the host creates it.
struct FilterInstance {
    explicit FilterInstance(const Effect& effect) {
        tavlo_reset_audio(kRate, TAVLO_SPEAKERS_STEREO);
        settings = tavlo_data_create();
        tavlo_data_set_string(settings, "vst3_plugin", effect.classId.c_str());
        tavlo_data_set_string(settings, "vst3_path", effect.bundle.c_str());
        record = static_cast<Vst3AudioData*>(vst3Create(settings, nullptr));
    }
    ~FilterInstance() {
        vst3Destroy(record);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tavlo_data_release(settings);
    }
    std::shared_ptr<VST3Plugin> plugin() const { return std::atomic_load(&record->plugin); }

    tavlo_data_t* settings = nullptr;
    Vst3AudioData* record = nullptr;
};

void filterAudio(benchmark::State& state, const Effect& effect) {
    FilterInstance filter(effect);
    if (!filter.plugin()) {
        state.SkipWithError("the effect did not load");
        return;
    }
    std::vector<float> left(kPacketFrames), right(kPacketFrames);
    for (uint32_t i = 0; i < kPacketFrames; ++i)
        left[i] = right[i] = 0.8f * float(std::sin(2.0 * M_PI * 440.0 * i / kRate));
    tavlo_audio_data packet = {};
    packet.data[0] = reinterpret_cast<uint8_t*>(left.data());
    packet.data[1] = reinterpret_cast<uint8_t*>(right.data());
    packet.frames = kPacketFrames;
    uint64_t clock = 1000000000ull;
    auto next = [&] {
        packet.timestamp = clock;
        clock += uint64_t(kPacketFrames) * 1000000000ull / kRate;
        benchmark::DoNotOptimize(vst3FilterAudio(filter.record, &packet));
    };
    for (int i = 0; i < 200; ++i) // warm up: parameter queues grown, a drain queued
        next();

    long allocations = 0;
    {
        bench::AllocationCounter counter;
        for (auto _ : state)
            next();
        allocations = counter.count();
    }
    state.counters["allocs_per_call"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kPacketFrames);
}

void directProcess(benchmark::State& state, const Effect& effect) {
    FilterInstance filter(effect);
    std::shared_ptr<VST3Plugin> plugin = filter.plugin();
    if (!plugin) {
        state.SkipWithError("the effect did not load");
        return;
    }
    // Every instance (linked mono instances: one per channel) processes each block.
    struct Bare {
        Steinberg::Vst::IAudioProcessor* processor;
        Steinberg::Vst::HostProcessData* data;
        Steinberg::Vst::ParameterChanges* outChanges;
    };
    std::vector<Bare> instances;
    for (int32_t k = 0; k < plugin->instanceCount(); ++k) {
        VST3Plugin& instance = plugin->instance(k);
        float** in = instance.mainInputChannels();
        for (int c = 0; c < instance.mainInputBufferChannels(); ++c)
            for (uint32_t i = 0; i < kBlockFrames; ++i)
                in[c][i] = 0.8f * float(std::sin(2.0 * M_PI * 440.0 * i / kRate));
        instances.push_back({VST3PluginTestPeer::processor(instance),
                             &VST3PluginTestPeer::processData(instance),
                             VST3PluginTestPeer::outParamChanges(instance)});
        instances.back().data->numSamples = kBlockFrames;
        for (int i = 0; i < 200; ++i)
            instance.processBlock(kBlockFrames);
    }
    for (auto _ : state) {
        for (const Bare& bare : instances) {
            bare.outChanges->clearQueue(); // the effect's meters would pile up otherwise
            bare.processor->process(*bare.data);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication app(argc, argv);
    createHostApp();
    const std::vector<Effect> list = effects();
    for (const Effect& effect : list) {
        bench::registerRepeated(std::string("filterAudio/") + effect.label,
                                [effect](benchmark::State& s) { filterAudio(s, effect); });
        bench::registerRepeated(std::string("directProcess/") + effect.label,
                                [effect](benchmark::State& s) { directProcess(s, effect); });
    }
    bench::initializeRepeated(argc, argv);
    bench::FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nper 10 ms block (1024-frame stereo packets at 48 kHz), fastest of the "
                "repetitions:\n");
    for (const Effect& effect : list) {
        const double call = reporter.time(std::string("filterAudio/") + effect.label);
        const double direct = reporter.time(std::string("directProcess/") + effect.label);
        if (call <= 0 || direct <= 0)
            continue;
        const double perBlock = call * kBlockFrames / kPacketFrames;
        std::printf("  %-10s filter %8.3f us, bare process() %8.3f us, host overhead %6.3f us "
                    "(target <= 2 per instance), ratio %.3fx\n",
                    effect.label, perBlock / 1000.0, direct / 1000.0, (perBlock - direct) / 1000.0,
                    perBlock / direct);
    }
    benchmark::Shutdown();
    hostApp.reset();
    return 0;
}

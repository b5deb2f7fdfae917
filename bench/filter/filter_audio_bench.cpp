// What the filter's audio path costs on top of the effect: vst3FilterAudio on 1024-frame
// stereo packets at 48 kHz against the bare process() loop on the same effect, in one run.
// The work runs on a thread of its own while the main thread runs the Qt event loop (effect
// destruction, the output-change drain timer), as in the host. Prints per 10 ms block the
// host overhead (difference of the two; target <= 2 us), the ratio (target <= 1.05), the
// audio path alone (the effect stopped, every block passed through dry), and the
// heap allocations and system calls on the audio thread in the steady state (targets 0),
// counted in a separate pass.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <tavlo/tavlo.h>

#include "bundle_class_id.h"
#include "counting_allocator.h"
#include "fastest_run.h"
#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "fixture_ids.h"
#include "host_threads.h"
#include "hosting/vst3_host_app.h"
#include "hosting/vst3_plugin.h"
#include "plugin_test_peer.h"
#include "syscall_counter.h"

#include <atomic>
#include <chrono>
#include <thread>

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
        // Reports an output parameter every block, as metering effects do.
        {"Meter", orvane::fixtures::classIdText("Meter").data(), fixtures + "/Meter.vst3"},
        {"ZamCompX2", audioClassId("/usr/lib/vst3/ZamCompX2.vst3"), "/usr/lib/vst3/ZamCompX2.vst3"},
        {"ZaMaximX2", "2046504473616C6332584D5A00000000", "/usr/lib/vst3/ZaMaximX2.vst3"},
        // Mono effects: two linked mono instances on the stereo track.
        {"MonoOnly", orvane::fixtures::classIdText("MonoOnly").data(), fixtures + "/MonoOnly.vst3"},
        {"ZamComp", "2046504473616C63504D435A00000000", "/usr/lib/vst3/ZamComp.vst3"},
    };
}

// A vst3_filter instance with the effect loaded, as the host creates it; made and destroyed
// on the benchmark thread, which waits until the main thread has destroyed the effect.
struct FilterInstance {
    explicit FilterInstance(const Effect& effect) {
        tavlo_reset_audio(kRate, TAVLO_SPEAKERS_STEREO);
        settings = tavlo_data_create();
        tavlo_data_set_string(settings, "vst3_plugin", effect.classId.c_str());
        tavlo_data_set_string(settings, "vst3_path", effect.bundle.c_str());
        record = static_cast<Vst3AudioData*>(vst3Create(settings, nullptr));
    }
    ~FilterInstance() {
        std::atomic<bool> gone{false};
        if (std::shared_ptr<VST3Plugin> effect = plugin())
            QObject::connect(
                effect.get(), &QObject::destroyed, effect.get(), [&gone]() { gone = true; },
                Qt::DirectConnection);
        else
            gone = true;
        vst3Destroy(record);
        while (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tavlo_data_release(settings);
    }
    std::shared_ptr<VST3Plugin> plugin() const { return std::atomic_load(&record->plugin); }

    tavlo_data_t* settings = nullptr;
    Vst3AudioData* record = nullptr;
};

// One host packet after another through the filter, stamped without gaps.
class PacketFeed {
  public:
    PacketFeed() : left(kPacketFrames), right(kPacketFrames) {
        for (uint32_t i = 0; i < kPacketFrames; ++i)
            left[i] = right[i] = 0.8f * float(std::sin(2.0 * M_PI * 440.0 * i / kRate));
        packet.data[0] = reinterpret_cast<uint8_t*>(left.data());
        packet.data[1] = reinterpret_cast<uint8_t*>(right.data());
        packet.frames = kPacketFrames;
    }
    void next(Vst3AudioData* record) {
        packet.timestamp = clock;
        clock += uint64_t(kPacketFrames) * 1000000000ull / kRate;
        benchmark::DoNotOptimize(vst3FilterAudio(record, &packet));
    }

  private:
    std::vector<float> left, right;
    tavlo_audio_data packet = {};
    uint64_t clock = 1000000000ull;
};

// dry: the effect is stopped, so every block passes through dry: what the audio path costs
// without the effect (the FIFO copies, the gate, the packet bookkeeping).
void filterAudio(benchmark::State& state, const Effect& effect, bool dry) {
    FilterInstance filter(effect);
    if (!filter.plugin()) {
        state.SkipWithError("the effect did not load");
        return;
    }
    if (dry)
        filter.plugin()->stopProcessing();
    PacketFeed feed;
    for (int i = 0; i < 200; ++i) // warm up: parameter queues grown
        feed.next(filter.record);
    for (auto _ : state)
        feed.next(filter.record);
    state.SetItemsProcessed(state.iterations() * kPacketFrames);
}

struct SteadyCounts {
    double allocations = 0;
    double systemCalls = 0;
};

// Allocations and system calls per vst3FilterAudio call, on a fresh audio thread.
SteadyCounts countPerCall(const Effect& effect) {
    constexpr int kCalls = 2000;
    FilterInstance filter(effect);
    SteadyCounts counts;
    if (!filter.plugin())
        return counts;
    std::thread audio([&] {
        bench::trapSystemCallsOnThisThread();
        PacketFeed feed;
        for (int i = 0; i < 200; ++i)
            feed.next(filter.record);
        bench::AllocationCounter allocations;
        bench::SyscallCounter systemCalls;
        for (int i = 0; i < kCalls; ++i)
            feed.next(filter.record);
        counts.allocations = double(allocations.count()) / kCalls;
        counts.systemCalls = double(systemCalls.count()) / kCalls;
    });
    audio.join();
    return counts;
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

int runAll(int argc, char** argv) {
    bench::checkCounters();
    const std::vector<Effect> list = effects();
    for (const Effect& effect : list) {
        bench::registerRepeated(std::string("filterAudio/") + effect.label,
                                [effect](benchmark::State& s) { filterAudio(s, effect, false); });
        bench::registerRepeated(std::string("filterAudioDry/") + effect.label,
                                [effect](benchmark::State& s) { filterAudio(s, effect, true); });
        bench::registerRepeated(std::string("directProcess/") + effect.label,
                                [effect](benchmark::State& s) { directProcess(s, effect); });
    }
    bench::initializeRepeated(argc, argv);
    bench::FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nper 10 ms block (1024-frame stereo packets at 48 kHz), fastest of the "
                "repetitions; counts per call on the audio thread in the steady state\n");
    std::printf("  %-10s %10s %14s %10s %7s %10s %8s %9s\n", "effect", "filter us", "process() us",
                "overhead", "ratio", "dry path", "allocs", "syscalls");
    for (const Effect& effect : list) {
        const double call = reporter.time(std::string("filterAudio/") + effect.label);
        const double direct = reporter.time(std::string("directProcess/") + effect.label);
        if (call <= 0 || direct <= 0)
            continue;
        const double perBlock = call * kBlockFrames / kPacketFrames;
        const double dry = reporter.time(std::string("filterAudioDry/") + effect.label) *
                           kBlockFrames / kPacketFrames;
        const SteadyCounts counts = countPerCall(effect);
        std::printf("  %-10s %10.3f %14.3f %10.3f %6.3fx %10.3f %8.2f %9.2f\n", effect.label,
                    perBlock / 1000.0, direct / 1000.0, (perBlock - direct) / 1000.0,
                    perBlock / direct, dry / 1000.0, counts.allocations, counts.systemCalls);
    }
    std::printf("targets: host overhead <= 2 us per block (per instance for linked mono "
                "instances), ratio <= 1.05, 0 allocations and 0 "
                "system calls\n");
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench::runAsHost(argc, argv, runAll);
}

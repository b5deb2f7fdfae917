// What the live player's period costs on top of the chains it runs: LivePlayer::render of a
// 10 ms stereo period at 48 kHz over four sources, each with a chain of three filters,
// against handing the same packets to the same chains directly (tavlo_source_output_audio,
// the chains' bare cost). The filters do a fixed amount of filtering per sample (a cascade
// of biquads), about what a light compressor or equaliser costs. Prints the per-period
// figures (target: ratio <= 1.05), then the heap allocations and system calls one render
// makes in the steady state (targets 0), counted in a separate pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <tavlo/source.h>

#include "app_thread.h"
#include "counting_allocator.h"
#include "fastest_run.h"
#include "gui/live_player.h"
#include "syscall_counter.h"

namespace {
constexpr uint32_t kRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kPeriodFrames = kRate / 100;
constexpr int kSources = 4;
constexpr int kFiltersPerChain = 3;
constexpr int kStages = 24; // biquads per channel in each filter

// A filter that runs its audio through a cascade of biquads in place.
struct Cascade {
    float state[kChannels][kStages][2] = {};
};
void* createCascade(tavlo_data_t*, tavlo_source_t*) {
    return new Cascade;
}
void destroyCascade(void* data) {
    delete static_cast<Cascade*>(data);
}
tavlo_audio_data* filterCascade(void* data, tavlo_audio_data* audio) {
    auto* cascade = static_cast<Cascade*>(data);
    const float b0 = 0.2f, b1 = 0.3f, b2 = 0.2f, a1 = -0.4f, a2 = 0.1f;
    for (uint32_t c = 0; c < kChannels; ++c) {
        auto* samples = reinterpret_cast<float*>(audio->data[c]);
        for (uint32_t f = 0; f < audio->frames; ++f) {
            float x = samples[f];
            for (int s = 0; s < kStages; ++s) {
                float* z = cascade->state[c][s];
                const float y = b0 * x + z[0];
                z[0] = b1 * x - a1 * y + z[1];
                z[1] = b2 * x - a2 * y;
                x = y;
            }
            samples[f] = x;
        }
    }
    return audio;
}

void registerTypes() {
    tavlo_source_info input{};
    input.id = "bench_input";
    input.type = TAVLO_SOURCE_TYPE_INPUT;
    input.output_flags = TAVLO_SOURCE_AUDIO;
    input.create = [](tavlo_data_t*, tavlo_source_t*) -> void* { return new int(0); };
    input.destroy = [](void* data) { delete static_cast<int*>(data); };
    tavlo_register_source(&input);
    tavlo_source_info filter{};
    filter.id = "bench_cascade";
    filter.type = TAVLO_SOURCE_TYPE_FILTER;
    filter.output_flags = TAVLO_SOURCE_AUDIO;
    filter.create = createCascade;
    filter.destroy = destroyCascade;
    filter.filter_audio = filterCascade;
    tavlo_register_source(&filter);
}

// Sources with their chains, and a tone of ten seconds for each.
struct Scene {
    std::vector<tavlo_source_t*> sources;
    std::vector<tavlo_source_t*> filters;
    std::shared_ptr<PlanarAudio> tone = std::make_shared<PlanarAudio>();
    Scene() {
        tone->sampleRate = kRate;
        tone->channels.assign(kChannels, std::vector<float>(size_t(kRate) * 10));
        for (auto& channel : tone->channels)
            for (size_t f = 0; f < channel.size(); ++f)
                channel[f] = float((f * 7919) % 2000) / 2000.0f - 0.5f;
        for (int s = 0; s < kSources; ++s) {
            tavlo_source_t* source = tavlo_source_create("bench_input", "source", nullptr);
            for (int f = 0; f < kFiltersPerChain; ++f) {
                tavlo_source_t* filter = tavlo_source_create("bench_cascade", "filter", nullptr);
                tavlo_source_filter_add(source, filter);
                filters.push_back(filter);
            }
            sources.push_back(source);
        }
    }
    ~Scene() {
        for (size_t s = 0; s < sources.size(); ++s)
            for (int f = 0; f < kFiltersPerChain; ++f) {
                tavlo_source_t* filter = filters[s * kFiltersPerChain + size_t(f)];
                tavlo_source_filter_remove(sources[s], filter);
                tavlo_source_release(filter);
            }
        for (tavlo_source_t* source : sources)
            tavlo_source_release(source);
    }
};

Scene* scene = nullptr;

std::unique_ptr<LivePlayer> makePlayer() {
    auto player = std::make_unique<LivePlayer>(kRate, kChannels);
    for (tavlo_source_t* source : scene->sources)
        player->addTrack(source, scene->tone);
    player->setLoop(true);
    player->play();
    return player;
}

void playerPeriod(benchmark::State& state) {
    std::unique_ptr<LivePlayer> player = makePlayer();
    std::vector<float> out(size_t(kPeriodFrames) * kChannels);
    for (auto _ : state) {
        player->render(out.data(), kPeriodFrames);
        benchmark::DoNotOptimize(out.data());
    }
}

// The packets the player would hand over, straight to the chains: each period copies the
// tone into the packet planes (the filters work in place) and runs every chain once.
void bareChains(benchmark::State& state) {
    std::vector<std::vector<float>> planes(kChannels, std::vector<float>(kPeriodFrames));
    const size_t toneFrames = scene->tone->frames();
    size_t position = 0;
    uint64_t timestamp = 1000000000;
    for (auto _ : state) {
        for (tavlo_source_t* source : scene->sources) {
            tavlo_audio_data packet{};
            for (uint32_t c = 0; c < kChannels; ++c) {
                std::copy_n(scene->tone->channels[c].begin() + ptrdiff_t(position), kPeriodFrames,
                            planes[c].begin());
                packet.data[c] = reinterpret_cast<uint8_t*>(planes[c].data());
            }
            packet.frames = kPeriodFrames;
            packet.timestamp = timestamp;
            benchmark::DoNotOptimize(tavlo_source_output_audio(source, &packet));
        }
        timestamp += 10000000;
        position = (position + kPeriodFrames) % (toneFrames - kPeriodFrames);
    }
}

struct SteadyCounts {
    double allocations = 0;
    double systemCalls = 0;
};

// On a fresh thread (the system-call trap stays with its thread): a few periods to reach
// the steady state, then the counted ones.
SteadyCounts countPerRender() {
    SteadyCounts counts;
    std::unique_ptr<LivePlayer> player = makePlayer();
    std::thread audio([&] {
        std::vector<float> out(size_t(kPeriodFrames) * kChannels);
        for (int i = 0; i < 10; ++i)
            player->render(out.data(), kPeriodFrames);
        const bool trapped = bench::trapSystemCallsOnThisThread();
        constexpr int counted = 200;
        bench::AllocationCounter allocations;
        bench::SyscallCounter systemCalls;
        for (int i = 0; i < counted; ++i)
            player->render(out.data(), kPeriodFrames);
        counts.allocations = double(allocations.count()) / counted;
        counts.systemCalls = trapped ? double(systemCalls.count()) / counted : -1;
    });
    audio.join();
    return counts;
}
} // namespace

int main(int argc, char** argv) {
    setCurrentAppThread(AppThread::Main);
    bench::checkCounters();
    registerTypes();
    Scene theScene;
    scene = &theScene;
    bench::registerRepeated("playerPeriod", playerPeriod);
    bench::registerRepeated("bareChains", bareChains);
    bench::initializeRepeated(argc, argv);
    bench::FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double player = reporter.time("playerPeriod");
    const double bare = reporter.time("bareChains");
    const SteadyCounts counts = countPerRender();
    std::printf("\nper 10 ms stereo period, %d sources x %d filters, fastest of the repetitions\n",
                kSources, kFiltersPerChain);
    std::printf("  %12s %12s %12s %8s %8s %9s\n", "player us", "bare us", "overhead us", "ratio",
                "allocs", "syscalls");
    if (player > 0 && bare > 0)
        std::printf("  %12.3f %12.3f %12.3f %7.3fx %8.2f %9.2f\n", player / 1000.0, bare / 1000.0,
                    (player - bare) / 1000.0, player / bare, counts.allocations,
                    counts.systemCalls);
    std::printf("targets: ratio <= 1.05, 0 allocations and 0 system calls per period\n");
    benchmark::Shutdown();
    scene = nullptr;
    return 0;
}

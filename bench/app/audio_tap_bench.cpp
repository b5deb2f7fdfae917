// The render counts the levels of every sample going in and coming out. Measured: ten minutes
// of stereo audio at 48 kHz in 1024-frame packets, with and without the plot's envelope, and
// the per-sample loop the tap had before (a branch and two memory updates per sample) as the
// reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio_tap.h"

namespace {
constexpr uint32_t rate = 48000;
constexpr size_t frames = size_t(rate) * 600;
constexpr size_t packet = 1024;

const std::vector<std::vector<float>>& signal() {
    static const std::vector<std::vector<float>> planes = [] {
        std::vector<std::vector<float>> result(2, std::vector<float>(packet));
        uint32_t state = 1;
        for (auto& plane : result)
            for (float& sample : plane) {
                state = state * 1664525u + 1013904223u;
                sample = float(state >> 8) / float(1u << 23) - 1.0f;
            }
        return result;
    }();
    return planes;
}

void tapStream(benchmark::State& state, bool envelope) {
    const auto& planes = signal();
    const float* pointers[2] = {planes[0].data(), planes[1].data()};
    for (auto _ : state) {
        AudioTap tap(rate, envelope ? frames : 0);
        for (size_t done = 0; done < frames; done += packet)
            tap.add(pointers, 2, packet);
        benchmark::DoNotOptimize(tap.levels());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames) * 2);
}

// The former loop, kept here as the measure of the gain.
struct ReferenceTap {
    double peak = 0.0, sum = 0.0;
    size_t nonFinite = 0;
    void add(const float* const* planes, size_t channels, size_t count) {
        for (size_t c = 0; c < channels; ++c)
            for (size_t f = 0; f < count; ++f) {
                const double value = planes[c][f];
                if (!std::isfinite(value)) {
                    ++nonFinite;
                    continue;
                }
                peak = std::max(peak, std::fabs(value));
                sum += value * value;
            }
    }
};

void BM_ReferenceLoop(benchmark::State& state) {
    const auto& planes = signal();
    const float* pointers[2] = {planes[0].data(), planes[1].data()};
    for (auto _ : state) {
        ReferenceTap tap;
        for (size_t done = 0; done < frames; done += packet)
            tap.add(pointers, 2, packet);
        benchmark::DoNotOptimize(tap.sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames) * 2);
}

void BM_AudioTapLevels(benchmark::State& state) {
    tapStream(state, false);
}
void BM_AudioTapLevelsAndEnvelope(benchmark::State& state) {
    tapStream(state, true);
}
} // namespace

BENCHMARK(BM_ReferenceLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioTapLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioTapLevelsAndEnvelope)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// What the audio thread pays per block to take the edited parameter values out of the value
// slots, against the number of parameters the effect lists (10 ... 100000) and the number
// edited since the previous block (0, 1, 16). The cost should follow the edited ones and stay
// flat in the listed ones. Each iteration writes the edits (as the main thread would) and
// takes them into a cleared block; a second set of rows times the writes alone, so the take's
// share is the difference.
#include "hosting/parameter_value_slots.h"

#include <public.sdk/source/vst/hosting/parameterchanges.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void assignParameters(ParameterValueSlots& slots, int64_t count) {
    std::vector<ParameterValueSlots::Parameter> parameters;
    for (int64_t id = 0; id < count; ++id)
        parameters.push_back({static_cast<Steinberg::Vst::ParamID>(id), false});
    slots.assign(parameters);
}

// Edited ids spread over the whole list, so they fall into different bitmap words.
Steinberg::Vst::ParamID editedId(int64_t edit, int64_t edits, int64_t count) {
    return static_cast<Steinberg::Vst::ParamID>(edits > 0 ? (edit * count) / edits : 0);
}

void takeBlock(benchmark::State& state) {
    const int64_t count = state.range(0);
    const int64_t edits = state.range(1);
    ParameterValueSlots slots;
    assignParameters(slots, count);
    Steinberg::Vst::ParameterChanges block(static_cast<Steinberg::int32>(count));
    double value = 0.0;
    for (auto _ : state) {
        for (int64_t e = 0; e < edits; ++e)
            slots.write(editedId(e, edits, count), value);
        value = value > 0.5 ? 0.0 : value + 0.001;
        block.clearQueue();
        slots.takeInto(block);
        benchmark::DoNotOptimize(block.getParameterCount());
    }
}

void writesOnly(benchmark::State& state) {
    const int64_t count = state.range(0);
    const int64_t edits = state.range(1);
    ParameterValueSlots slots;
    assignParameters(slots, count);
    double value = 0.0;
    for (auto _ : state) {
        for (int64_t e = 0; e < edits; ++e)
            slots.write(editedId(e, edits, count), value);
        value = value > 0.5 ? 0.0 : value + 0.001;
        benchmark::ClobberMemory();
    }
}

void parameterRanges(benchmark::internal::Benchmark* bench) {
    for (int64_t count : {10, 300, 4096, 100000})
        for (int64_t edits : {0, 1, 16})
            bench->Args({count, edits});
    bench->ArgNames({"listed", "edited"});
}

BENCHMARK(takeBlock)->Apply(parameterRanges);
BENCHMARK(writesOnly)->Apply(parameterRanges);

} // namespace

BENCHMARK_MAIN();

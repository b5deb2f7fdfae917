// ParameterValueSlots with two writer threads and a reader thread at once (ThreadSanitizer
// build too): the reader sees each parameter's values in the order written, and after the
// writers stop, one more take delivers every parameter's final value.
#include "hosting/parameter_value_slots.h"

#include <public.sdk/source/vst/hosting/parameterchanges.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr ParamID kParameters = 200;
constexpr int kRounds = 2000;

TEST(ParameterValueSlotsThreads, ConcurrentEditsAndBlocksLoseNoFinalValue) {
    std::vector<ParameterValueSlots::Parameter> parameters;
    for (ParamID id = 0; id < kParameters; ++id)
        parameters.push_back({id, id == 0});
    ParameterValueSlots valueSlots;
    valueSlots.assign(parameters);

    std::atomic<int> writersDone{0};
    // Writer w owns the ids of its parity and writes rising values 1 ... kRounds to them.
    auto writer = [&](ParamID parity) {
        for (int round = 1; round <= kRounds; ++round)
            for (ParamID id = parity; id < kParameters; id += 2)
                valueSlots.write(id, round);
        ++writersDone;
    };

    std::vector<double> seen(kParameters, 0.0);
    bool rising = true;
    ParameterChanges block(kParameters);
    auto takeBlock = [&] {
        block.clearQueue();
        valueSlots.takeInto(block);
        for (int32 i = 0; i < block.getParameterCount(); ++i) {
            IParamValueQueue* queue = block.getParameterData(i);
            int32 offset = 0;
            ParamValue value = 0;
            queue->getPoint(queue->getPointCount() - 1, offset, value);
            const ParamID id = queue->getParameterId();
            rising = rising && value >= seen[id];
            seen[id] = value;
        }
    };
    std::thread reader([&] {
        while (writersDone < 2)
            takeBlock();
    });
    std::thread even(writer, 0);
    std::thread odd(writer, 1);
    even.join();
    odd.join();
    reader.join();
    takeBlock(); // the first block after the edits

    EXPECT_TRUE(rising) << "a value never goes back to an older edit";
    for (ParamID id = 0; id < kParameters; ++id)
        ASSERT_EQ(seen[id], kRounds) << "parameter " << id;
}

} // namespace

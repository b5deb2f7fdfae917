// ParameterValueSlots on its own: what one block takes out of the valueSlots.
#include "hosting/parameter_value_slots.h"

#include <public.sdk/source/vst/hosting/parameterchanges.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The block's queues as (id, last value) pairs, in block order; checks one point each.
std::vector<std::pair<ParamID, double>> take(ParameterValueSlots& valueSlots) {
    // Starts with no queues prepared, so each queue counted below was added by takeInto. The block
    // owns its queues, which is why ids and values are copied out before it goes.
    ParameterChanges block(0);
    valueSlots.takeInto(block);
    std::vector<std::pair<ParamID, double>> taken;
    for (int32 i = 0; i < block.getParameterCount(); ++i) {
        IParamValueQueue* queue = block.getParameterData(i);
        EXPECT_EQ(queue->getPointCount(), 1);
        // Starts at -1, so the 0 expected below must have come from the queue.
        int32 offset = -1;
        ParamValue value = 0;
        queue->getPoint(0, offset, value);
        EXPECT_EQ(offset, 0);
        taken.emplace_back(queue->getParameterId(), value);
    }
    return taken;
}

using Taken = std::vector<std::pair<ParamID, double>>;

TEST(ParameterValueSlots, LastValuePerParameterOnceAndProgramChangesFirst) {
    ParameterValueSlots valueSlots;
    // Sparse ids, a program-change parameter listed last.
    valueSlots.assign({{100, false}, {7, false}, {900000, false}, {42, true}});
    EXPECT_EQ(valueSlots.size(), 4);
    // Listing parameters marks none of them as changed.
    EXPECT_TRUE(take(valueSlots).empty());

    EXPECT_TRUE(valueSlots.write(7, 0.1));
    EXPECT_TRUE(valueSlots.write(900000, 0.2));
    EXPECT_TRUE(valueSlots.write(7, 0.3));
    EXPECT_TRUE(valueSlots.write(42, 0.5)); // the program, edited after the others
    EXPECT_FALSE(valueSlots.write(8, 0.9)) << "not listed";
    // The program change leads although it was written last. Parameter 7 was written twice and
    // appears once, with 0.3; 100 was never written and is missing.
    EXPECT_EQ(take(valueSlots), (Taken{{42, 0.5}, {7, 0.3}, {900000, 0.2}}));
    EXPECT_TRUE(take(valueSlots).empty()) << "taken once";

    // A slot emptied or skipped by earlier takes can be written again.
    valueSlots.write(100, 1.0);
    EXPECT_EQ(take(valueSlots), (Taken{{100, 1.0}}));
}

TEST(ParameterValueSlots, ManyParametersAcrossBitmapWordsAndADuplicateListing) {
    std::vector<ParameterValueSlots::Parameter> parameters;
    for (ParamID id = 0; id < 10000; ++id)
        parameters.push_back({id, false});
    // The listing now has 10001 entries but must give 10000 slots.
    parameters.push_back({5, false}); // listed twice: one slot
    ParameterValueSlots valueSlots;
    valueSlots.assign(parameters);
    EXPECT_EQ(valueSlots.size(), 10000);
    // Written out of order, yet taken in rising order. Counted in 64s, the pairs 63 and 64, and
    // 4095 and 4096, lie on either side of a boundary.
    const ParamID written[] = {9999, 0, 63, 64, 4095, 4096, 5};
    for (ParamID id : written)
        valueSlots.write(id, id / 10000.0);
    // The exact comparison holds because id / 10000.0 rounds to the same double as the literal, as
    // in 63 / 10000.0 and 0.0063. Parameter 0 appears with 0.0, so a written zero is not mistaken
    // for no edit.
    EXPECT_EQ(take(valueSlots), (Taken{{0, 0.0},
                                       {5, 0.0005},
                                       {63, 0.0063},
                                       {64, 0.0064},
                                       {4095, 0.4095},
                                       {4096, 0.4096},
                                       {9999, 0.9999}}));
}

TEST(ParameterValueSlots, NoParametersTakesNothing) {
    ParameterValueSlots valueSlots;
    valueSlots.assign({});
    // With nothing listed, even id 0 has no slot.
    EXPECT_FALSE(valueSlots.write(0, 1.0));
    EXPECT_TRUE(take(valueSlots).empty());
}

} // namespace

// Per-block parameter containers and the controller <-> audio thread ring, single-threaded.
#include "public.sdk/source/vst/hosting/parameterchanges.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Reads the queue back only through the interface, by index, so the result shows the order a
// plug-in would see. The loop uses EXPECT rather than ASSERT, so a failed getPoint still adds an
// entry. The -1 starting values match no test point and make an unwritten output stand out in the
// comparison.
std::vector<std::pair<int32, ParamValue>> pointsOf(IParamValueQueue& queue) {
    std::vector<std::pair<int32, ParamValue>> points;
    for (int32 i = 0; i < queue.getPointCount(); ++i) {
        int32 offset = -1;
        ParamValue value = -1;
        EXPECT_EQ(queue.getPoint(i, offset, value), kResultTrue);
        points.emplace_back(offset, value);
    }
    return points;
}

struct QueueCase {
    const char* label;
    std::vector<std::pair<int32, ParamValue>> added; // (offset, value) in call order
    std::vector<std::pair<int32, ParamValue>> expected;
    std::vector<int32> expectedIndices; // index reported by each addPoint
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// QueueCase. Without it, a failing case would be printed as raw bytes instead of its label.
void PrintTo(const QueueCase& c, std::ostream* os) {
    *os << c.label;
}

class ParameterValueQueueOrder : public ::testing::TestWithParam<QueueCase> {};

// The reported index is the point's position at the moment of the call, not its final one. In
// "middle", offset 0 gets 0, offset 20 gets 1, then offset 10 is inserted before 20 and also gets
// 1. In "descending" each new point goes to the front, giving 0, 0, 0.
TEST_P(ParameterValueQueueOrder, KeepsOnePointPerOffsetSorted) {
    const auto& c = GetParam();
    ParameterValueQueue queue(7);
    std::vector<int32> indices;
    for (const auto& [offset, value] : c.added) {
        int32 index = -1;
        EXPECT_EQ(queue.addPoint(offset, value, index), kResultTrue);
        indices.push_back(index);
    }
    EXPECT_EQ(pointsOf(queue), c.expected);
    EXPECT_EQ(indices, c.expectedIndices);
    EXPECT_EQ(queue.getParameterId(), 7u);
}

// The labels become part of the test names, so each must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ParameterValueQueueOrder,
                         ::testing::Values(QueueCase{"ascending",
                                                     {{0, 0.1}, {10, 0.2}, {20, 0.3}},
                                                     {{0, 0.1}, {10, 0.2}, {20, 0.3}},
                                                     {0, 1, 2}},
                                           QueueCase{"descending",
                                                     {{20, 0.3}, {10, 0.2}, {0, 0.1}},
                                                     {{0, 0.1}, {10, 0.2}, {20, 0.3}},
                                                     {0, 0, 0}},
                                           QueueCase{"middle",
                                                     {{0, 0.1}, {20, 0.3}, {10, 0.2}},
                                                     {{0, 0.1}, {10, 0.2}, {20, 0.3}},
                                                     {0, 1, 1}},
                                           QueueCase{"same_offset_replaces",
                                                     {{0, 0.1}, {0, 0.2}, {0, 0.9}},
                                                     {{0, 0.9}},
                                                     {0, 0, 0}},
                                           QueueCase{"replace_inside",
                                                     {{0, 0.1}, {5, 0.2}, {9, 0.3}, {5, 0.7}},
                                                     {{0, 0.1}, {5, 0.7}, {9, 0.3}},
                                                     {0, 1, 2, 1}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

TEST(ParameterValueQueue, OutOfRangePointIsRefused) {
    ParameterValueQueue queue(1);
    int32 index;
    queue.addPoint(3, 0.5, index);
    int32 offset;
    ParamValue value;
    // With one point stored, index 0 is the only valid one; 1 is the first past the end and -1
    // covers the negative side. Only the return code is checked, since offset and value are never
    // initialised here.
    EXPECT_EQ(queue.getPoint(1, offset, value), kResultFalse);
    EXPECT_EQ(queue.getPoint(-1, offset, value), kResultFalse);
}

TEST(ParameterChanges, ClearedBlockReusesItsQueues) {
    ParameterChanges changes(0);
    int32 index = -1;
    IParamValueQueue* first = changes.addParameterData(10, index);
    EXPECT_EQ(index, 0);
    IParamValueQueue* second = changes.addParameterData(20, index);
    EXPECT_EQ(index, 1);
    ASSERT_TRUE(first && second);
    // The previous call left index at 1, so finding 0 afterwards proves that looking up an
    // existing id also writes the index.
    EXPECT_EQ(changes.addParameterData(10, index), first) << "same id, same queue";
    EXPECT_EQ(index, 0);
    int32 point;
    // This point gives the emptiness check on the reused queue something to detect; without it, a
    // queue that kept its old points would pass too.
    first->addPoint(0, 0.5, point);
    EXPECT_EQ(changes.getParameterCount(), 2);

    changes.clearQueue();
    EXPECT_EQ(changes.getParameterCount(), 0);
    EXPECT_EQ(changes.getParameterData(0), nullptr);

    // The next block takes the allocated queues again, renamed and emptied.
    IParamValueQueue* reused = changes.addParameterData(30, index);
    // Comparing addresses is what proves reuse: clearing must keep the queue objects alive and
    // hand them out again in the same order.
    EXPECT_EQ(reused, first);
    EXPECT_EQ(reused->getParameterId(), 30u);
    EXPECT_EQ(reused->getPointCount(), 0);
    EXPECT_EQ(changes.addParameterData(40, index), second);
    EXPECT_NE(changes.addParameterData(50, index), nullptr) << "grows past the old count";
    EXPECT_EQ(changes.getParameterCount(), 3);
}

// The count covers queues handed out for a parameter, not those allocated: four exist from the
// start, yet it reads 0 and then 1.
TEST(ParameterChanges, PreallocatedQueuesAreNotInUse) {
    ParameterChanges changes(4);
    EXPECT_EQ(changes.getParameterCount(), 0);
    int32 index;
    EXPECT_NE(changes.addParameterData(3, index), nullptr);
    EXPECT_EQ(changes.getParameterCount(), 1);
}

// Fields follow the argument order of addChange and getNextChange, so a brace list reads like the
// call that wrote it. Values are compared exactly, which works because the ring must return the
// same double it was given.
struct Change {
    ParamID id;
    ParamValue value;
    int32 offset;
    bool operator==(const Change& o) const {
        return id == o.id && value == o.value && offset == o.offset;
    }
};

// Takes the consumer's role and reads until the first refusal. This empties the transfer,
// including any value held back by an overflow, so a second call shows whether something was left
// behind.
std::vector<Change> drain(ParameterChangeTransfer& transfer) {
    std::vector<Change> out;
    Change c;
    while (transfer.getNextChange(c.id, c.value, c.offset))
        out.push_back(c);
    return out;
}

// Id 3 appears twice and the offsets run 0, 5, 2, so merging by parameter or sorting by offset
// would both fail here.
TEST(ParameterChangeTransfer, DeliversInOrderWritten) {
    ParameterChangeTransfer transfer(8);
    transfer.addChange(3, 0.3, 0);
    transfer.addChange(1, 0.1, 5);
    transfer.addChange(3, 0.4, 2);
    EXPECT_EQ(drain(transfer), (std::vector<Change>{{3, 0.3, 0}, {1, 0.1, 5}, {3, 0.4, 2}}));
    EXPECT_TRUE(drain(transfer).empty());
}

TEST(ParameterChangeTransfer, FullRingKeepsPendingAndOverwritesTheSpareSlot) {
    // Size 4 holds 3 pending changes; the fourth slot is the spare one.
    ParameterChangeTransfer transfer(4);
    for (ParamID id = 0; id < 3; ++id)
        transfer.addChange(id, 0.0, 0);
    for (ParamID id = 10; id < 15; ++id)
        transfer.addChange(id, 1.0, 0); // ring full: these overwrite the spare slot

    Change c;
    ASSERT_TRUE(transfer.getNextChange(c.id, c.value, c.offset));
    EXPECT_EQ(c.id, 0u);
    // Once the consumer has made room, the next change takes the spare slot and is published;
    // the overflowed burst (10..14) is gone, the older pending changes are intact.
    transfer.addChange(20, 2.0, 0);
    EXPECT_EQ(drain(transfer), (std::vector<Change>{{1, 0.0, 0}, {2, 0.0, 0}, {20, 2.0, 0}}));
}

TEST(ParameterChangeTransfer, NewestOfABurstArrivesWithoutAFurtherChange) {
    ParameterChangeTransfer transfer(3); // holds 2 pending changes
    transfer.addChange(1, 0.1, 0);
    transfer.addChange(1, 0.2, 0);
    // Seven writes, 0.3 to 0.9, all arrive while the ring is full, so each replaces the one before
    // and only 0.9 remains.
    for (int i = 3; i <= 9; ++i)
        transfer.addChange(1, i / 10.0, 0);
    // The processor must end on the last value written, not on 0.2.
    EXPECT_EQ(drain(transfer), (std::vector<Change>{{1, 0.1, 0}, {1, 0.2, 0}, {1, 0.9, 0}}));

    // Once drained, the ring takes changes again.
    transfer.addChange(2, 0.5, 0);
    transfer.addChange(3, 0.5, 0);
    // Two changes are exactly what this ring holds. If it were still in its overflow state, the
    // second would have replaced the first.
    EXPECT_EQ(drain(transfer), (std::vector<Change>{{2, 0.5, 0}, {3, 0.5, 0}}));
}

TEST(ParameterChangeTransfer, BurstKeepsGoingToOverflowUntilTheRingIsDrained) {
    ParameterChangeTransfer transfer(3);
    transfer.addChange(1, 0.1, 0);
    transfer.addChange(2, 0.2, 0);
    transfer.addChange(3, 0.3, 0); // overflow
    Change c;
    ASSERT_TRUE(transfer.getNextChange(c.id, c.value, c.offset));
    EXPECT_EQ(c.id, 1u);
    // A slot is free, but 4 must not overtake 3 through the ring: it replaces 3.
    transfer.addChange(4, 0.4, 0);
    EXPECT_EQ(drain(transfer), (std::vector<Change>{{2, 0.2, 0}, {4, 0.4, 0}}));
}

TEST(ParameterChangeTransfer, WithoutStorageDropsEverything) {
    ParameterChangeTransfer transfer(0);
    transfer.addChange(1, 0.5, 0);
    EXPECT_TRUE(drain(transfer).empty());
}

TEST(ParameterChangeTransfer, ResizeOnlyWhenTheSizeDiffers) {
    ParameterChangeTransfer transfer(4);
    transfer.addChange(1, 0.5, 0);
    transfer.setMaxParameters(4);
    EXPECT_EQ(drain(transfer).size(), 1u) << "same size keeps the ring and its contents";

    // Indices beyond a smaller ring must not survive a resize.
    for (int i = 0; i < 3; ++i)
        transfer.addChange(2, 0.5, 0);
    // Three changes are pending and a ring of size 2 holds only one, but the resize discards them
    // all rather than keeping those that fit.
    transfer.setMaxParameters(2);
    EXPECT_EQ(transfer.getMaxParameters(), 2);
    EXPECT_TRUE(drain(transfer).empty());
    transfer.addChange(9, 0.9, 1);
    EXPECT_EQ(drain(transfer), (std::vector<Change>{{9, 0.9, 1}}));
}

TEST(ParameterChangeTransfer, RemoveChangesDropsPendingAndOverflow) {
    ParameterChangeTransfer transfer(2);
    // Size 2 holds one pending change, so this one fills the ring and the next has to overflow.
    transfer.addChange(1, 0.5, 0);
    transfer.addChange(2, 0.5, 0); // overflow
    transfer.removeChanges();
    EXPECT_TRUE(drain(transfer).empty());
    transfer.addChange(3, 0.5, 0);
    EXPECT_EQ(drain(transfer), (std::vector<Change>{{3, 0.5, 0}}));
}

TEST(ParameterChangeTransfer, ToBlockMergesOffsetsPerParameter) {
    ParameterChangeTransfer transfer(16);
    transfer.addChange(5, 0.1, 0);
    transfer.addChange(6, 0.2, 0);
    transfer.addChange(5, 0.3, 0); // same parameter, same offset: latest wins
    ParameterChanges block;
    transfer.transferChangesTo(block);

    // Parameters appear in the block in the order they were first written, 5 before 6. This is an
    // ASSERT because the queues are dereferenced below.
    ASSERT_EQ(block.getParameterCount(), 2);
    IParamValueQueue* gain = block.getParameterData(0);
    EXPECT_EQ(gain->getParameterId(), 5u);
    EXPECT_EQ(pointsOf(*gain), (std::vector<std::pair<int32, ParamValue>>{{0, 0.3}}));
    EXPECT_EQ(block.getParameterData(1)->getParameterId(), 6u);
    EXPECT_TRUE(drain(transfer).empty()) << "the ring is consumed";
}

TEST(ParameterChangeTransfer, FromBlockCopiesEveryPointQueueByQueue) {
    ParameterChanges block;
    int32 index;
    int32 point;
    block.addParameterData(1, index)->addPoint(10, 0.5, point);
    // Asking for id 1 again returns the same queue, so the points at 10 and 0 share it and are
    // sorted by offset.
    block.addParameterData(1, index)->addPoint(0, 0.25, point);
    block.addParameterData(2, index)->addPoint(3, 0.75, point);

    ParameterChangeTransfer transfer(16);
    transfer.transferChangesFrom(block);
    // Parameter 1 is copied completely before parameter 2, so offset 3 follows offset 10: offsets
    // ascend within a parameter, not across the whole transfer.
    EXPECT_EQ(drain(transfer), (std::vector<Change>{{1, 0.25, 0}, {1, 0.5, 10}, {2, 0.75, 3}}));
}

} // namespace

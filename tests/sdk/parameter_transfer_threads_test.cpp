// The parameter ring with a real producer and consumer thread (run under ThreadSanitizer).
#include "public.sdk/source/vst/hosting/parameterchanges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The producer writes strictly increasing values. Whatever the ring drops on overflow, the
// consumer must see increasing values only (no torn or reordered entry) and must end with the
// last one written.
TEST(ParameterChangeTransferThreads, ConsumerSeesIncreasingValuesAndTheLastOne) {
    constexpr int changes = 200000;
    ParameterChangeTransfer transfer(64);
    std::atomic<bool> producerDone{false};

    std::thread producer([&] {
        for (int i = 1; i <= changes; ++i)
            transfer.addChange(static_cast<ParamID>(i % 7), static_cast<ParamValue>(i), i % 480);
        producerDone = true;
    });

    double last = 0.0;
    int received = 0;
    bool ordered = true;
    bool consistent = true;
    auto consume = [&] {
        ParamID id;
        ParamValue value;
        int32 offset;
        while (transfer.getNextChange(id, value, offset)) {
            const int i = static_cast<int>(value);
            ordered = ordered && value > last;
            consistent = consistent && id == static_cast<ParamID>(i % 7) && offset == i % 480;
            last = value;
            ++received;
        }
    };
    while (!producerDone)
        consume();
    producer.join();
    consume();

    EXPECT_TRUE(ordered);
    EXPECT_TRUE(consistent);
    EXPECT_GT(received, 0);
    EXPECT_LE(received, changes);
    EXPECT_EQ(last, static_cast<double>(changes));
}

// A ring that never overflows delivers every change.
TEST(ParameterChangeTransferThreads, NothingLostWhileTheRingHasRoom) {
    constexpr int changes = 50000;
    ParameterChangeTransfer transfer(changes + 1);
    std::thread producer([&] {
        for (int i = 1; i <= changes; ++i)
            transfer.addChange(1, static_cast<ParamValue>(i), 0);
    });
    int received = 0;
    double expected = 1.0;
    bool inOrder = true;
    ParamID id;
    ParamValue value;
    int32 offset;
    while (received < changes) {
        if (transfer.getNextChange(id, value, offset)) {
            inOrder = inOrder && value == expected;
            expected += 1.0;
            ++received;
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, changes);
}

} // namespace

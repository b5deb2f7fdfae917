// HostProcessData owns one buffer per channel of every bus, sized from the component's buses.
#include "public.sdk/source/vst/hosting/processdata.h"

#include "fake_component.h"

#include <gtest/gtest.h>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using sdktest::FakeComponent;

// Every test starts with a fresh component and fresh data; tests that need other buses change the
// component's lists before they call prepare.
class HostProcessDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        component.inputs = {{2}, {1}, {6}}; // main stereo, mono and 5.1 side inputs
        component.outputs = {{2}};
    }

    // Every channel is writable over the whole length and starts silent.
    static void expectZeroedBuffers(const AudioBusBuffers& bus, int32 samples) {
        // ASSERT macros return from the function they are in, so this helper has to return void.
        ASSERT_NE(bus.channelBuffers32, nullptr);
        for (int32 c = 0; c < bus.numChannels; ++c) {
            ASSERT_NE(bus.channelBuffers32[c], nullptr);
            for (int32 s = 0; s < samples; ++s)
                ASSERT_EQ(bus.channelBuffers32[c][s], 0.0f);
            // Marks the last sample, index 479 for a length of 480. If two channels of the bus
            // shared a buffer, the zero check of the later one would find this 1. The length must
            // be at least 1.
            bus.channelBuffers32[c][samples - 1] = 1.0f;
        }
    }

    FakeComponent component;
    HostProcessData data;
};

TEST_F(HostProcessDataTest, PrepareMakesOneBufferPerChannelOfEveryBus) {
    ASSERT_TRUE(data.prepare(component, 480, kSample32));
    ASSERT_EQ(data.numInputs, 3);
    ASSERT_EQ(data.numOutputs, 1);
    EXPECT_EQ(data.symbolicSampleSize, kSample32);
    const int32 expectedInputs[] = {2, 1, 6};
    for (int32 i = 0; i < 3; ++i) {
        EXPECT_EQ(data.inputs[i].numChannels, expectedInputs[i]);
        // A set bit would declare a channel silent. The buffers hold zeros, yet no channel is
        // flagged.
        EXPECT_EQ(data.inputs[i].silenceFlags, 0u);
        expectZeroedBuffers(data.inputs[i], 480);
    }
    EXPECT_EQ(data.outputs[0].numChannels, 2);
    expectZeroedBuffers(data.outputs[0], 480);
}

TEST_F(HostProcessDataTest, RepreparingFollowsChangedBuses) {
    ASSERT_TRUE(data.prepare(component, 64, kSample32));
    component.inputs = {{1}};
    component.outputs = {{1}, {2}};
    // Prepared again without unprepare: inputs shrink from three to one, outputs grow from one to
    // two, and the length doubles. Checking all 128 samples would expose buffers kept at the old
    // 64.
    ASSERT_TRUE(data.prepare(component, 128, kSample32));
    ASSERT_EQ(data.numInputs, 1);
    ASSERT_EQ(data.numOutputs, 2);
    EXPECT_EQ(data.inputs[0].numChannels, 1);
    expectZeroedBuffers(data.inputs[0], 128);
    expectZeroedBuffers(data.outputs[1], 128);
}

TEST_F(HostProcessDataTest, UnreadableBusGetsNoChannels) {
    // The false makes the second bus unreadable. It keeps its place in the count, so bus indexes
    // still match the component's.
    component.inputs = {{2}, {2, false}};
    ASSERT_TRUE(data.prepare(component, 32, kSample32));
    ASSERT_EQ(data.numInputs, 2);
    EXPECT_EQ(data.inputs[1].numChannels, 0);
    EXPECT_EQ(data.inputs[1].channelBuffers32, nullptr);
}

TEST_F(HostProcessDataTest, UnprepareFreesEverything) {
    ASSERT_TRUE(data.prepare(component, 32, kSample32));
    data.unprepare();
    EXPECT_EQ(data.numInputs, 0);
    EXPECT_EQ(data.numOutputs, 0);
    EXPECT_EQ(data.inputs, nullptr);
    EXPECT_EQ(data.outputs, nullptr);
    data.unprepare(); // twice is harmless
}

TEST_F(HostProcessDataTest, ComponentWithoutBuses) {
    component.inputs.clear();
    component.outputs.clear();
    // Having no buses is a valid layout: prepare succeeds and there is no bus array.
    ASSERT_TRUE(data.prepare(component, 32, kSample32));
    EXPECT_EQ(data.numInputs, 0);
    EXPECT_EQ(data.inputs, nullptr);
}

TEST_F(HostProcessDataTest, SixtyFourBitBuffersAndCallerOwnedChannels) {
    ASSERT_TRUE(data.prepare(component, 16, kSample64));
    ASSERT_NE(data.outputs[0].channelBuffers64, nullptr);
    // The last sample of the second channel, at the far end of a 16-sample buffer.
    EXPECT_EQ(data.outputs[0].channelBuffers64[1][15], 0.0);

    // With no length the host points the channels at its own memory.
    ASSERT_TRUE(data.prepare(component, 0, kSample32));
    // The array of channel pointers exists even at length 0; only its entries are null.
    EXPECT_EQ(data.outputs[0].channelBuffers32[0], nullptr);
    // This array goes out of scope before the fixture's data is destroyed, so data must not free
    // it.
    float shared[8] = {};
    // Sets the one pointer for every channel of the bus, which is why channel 1 is checked below.
    data.setChannelBuffers(kOutput, 0, shared);
    // Input bus 2 has six channels, so 5 is the last valid index and 6 the first invalid one.
    data.setChannelBuffer(kInput, 2, 5, shared);
    data.setChannelBuffer(kInput, 2, 6, nullptr); // out of range: ignored
    EXPECT_EQ(data.outputs[0].channelBuffers32[1], shared);
    EXPECT_EQ(data.inputs[2].channelBuffers32[5], shared);
}

} // namespace

// VST3Plugin::getState / setState against the fixture bundles.
#include "fixture_plugin.h"
#include "plugin_test_peer.h"
#include "tavlo/presets/state_hex.h"
#include "threads/thread_role.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// The fixtures' component state: the gain as a little-endian float.
std::vector<uint8_t> gainState(float gain) {
    // The bytes are copied in the machine's own order, so the hex text expected below holds on a
    // little-endian machine: 0.5f is 0x3F000000 and is stored as 00 00 00 3f.
    std::vector<uint8_t> bytes(sizeof gain);
    std::memcpy(bytes.data(), &gain, sizeof gain);
    return bytes;
}

const std::vector<uint8_t> kControllerState = {'F', 'X', 'C', '1'};

TEST(PluginState, ReadsBothBlobsAndRestoresThem) {
    FixturePlugin fixture("Gain");
    ASSERT_TRUE(fixture.load());
    // Both vectors start with junk, so the comparisons fail if getState appends to them instead of
    // replacing their contents.
    std::vector<uint8_t> component = {9, 9}, controller = {9};
    ASSERT_TRUE(fixture.plugin->getState(component, controller));
    EXPECT_EQ(component, gainState(1.0f));
    EXPECT_EQ(controller, kControllerState);
    EXPECT_EQ(encodeStateHex(gainState(0.5f)), "0000003f");

    // Loading may already have passed the component state to the controller, so the check below
    // counts from here; setState must add exactly one such call.
    const int64_t handedOver = fixture.stats->controllerSetComponentStateCalls; // by the setup
    ASSERT_TRUE(fixture.plugin->setState(gainState(0.5f), kControllerState));
    EXPECT_DOUBLE_EQ(fixture.stats->gain, 0.5);
    EXPECT_EQ(fixture.stats->controllerSetComponentStateCalls, handedOver + 1);
    EXPECT_EQ(fixture.stats->controllerSetStateCalls, 1);
    ASSERT_TRUE(fixture.plugin->getState(component, controller));
    EXPECT_EQ(component, gainState(0.5f));

    // What the filter stores and reads back.
    EXPECT_TRUE(fixture.plugin->setState(decodeStateHex(encodeStateHex(gainState(1.5f))),
                                         decodeStateHex(encodeStateHex(controller))));
    EXPECT_DOUBLE_EQ(fixture.stats->gain, 1.5);
}

// An edit reaches the processor with the next block; a save before that block (the source is
// stopped, or between two blocks) must still hold it, and must not cost a playing source a
// block.
TEST(PluginState, EditsNoBlockHasCarriedYetAreInTheSavedState) {
    {
        SCOPED_TRACE("stopped: the edit goes over in a block of one silent frame");
        FixturePlugin fixture("Gain");
        ASSERT_TRUE(fixture.load());
        fixture.plugin->startProcessing();
        // The edit is a normalized value and the gain is twice that: 0.25 gives 0.5 here, and 0.75
        // gives 1.5 in the playing case.
        VST3PluginTestPeer::handler(*fixture.plugin)->performEdit(0, 0.25);
        std::vector<uint8_t> component, controller;
        ASSERT_TRUE(fixture.plugin->getState(component, controller));
        EXPECT_EQ(component, gainState(0.5f));
        // No block has been asked for yet, so this one frame comes from getState itself, which
        // sends the pending edit through the processor before it reads the state.
        EXPECT_EQ(fixture.stats->lastNumSamples, 1);
        EXPECT_EQ(fixture.stats->lastProjectTime, 0);
        EXPECT_EQ(fixture.stats->processOutsideProcessing, 0);
        ASSERT_TRUE(fixture.plugin->processBlock(kBlockFrames));
        EXPECT_EQ(fixture.stats->lastInputParameterCount, 0) << "carried once";
        EXPECT_EQ(fixture.stats->lastProjectTime, 0) << "the flush moved no transport";
    }
    {
        SCOPED_TRACE("playing: the next block of audio takes it, none is skipped");
        FixturePlugin fixture("Gain");
        ASSERT_TRUE(fixture.load());
        fixture.plugin->startProcessing();
        ASSERT_TRUE(fixture.plugin->processBlock(kBlockFrames));
        std::atomic<bool> stop{false};
        std::atomic<int> skipped{0};
        std::thread audio([&] {
            const orvane::ThreadRoleScope role(orvane::ThreadRole::audio);
            while (!stop) {
                // runBlock tells a skipped block from a processed one, so a save that takes a
                // block away from the audio thread shows up in the count.
                if (fixture.plugin->runBlock(kBlockFrames) == VST3Plugin::BlockResult::skipped)
                    ++skipped;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        VST3PluginTestPeer::handler(*fixture.plugin)->performEdit(0, 0.75);
        std::vector<uint8_t> component, controller;
        // This must not be an ASSERT: returning early would destroy a thread that is still
        // joinable, which ends the whole test program.
        EXPECT_TRUE(fixture.plugin->getState(component, controller));
        stop = true;
        audio.join();
        EXPECT_EQ(component, gainState(1.5f));
        EXPECT_EQ(skipped, 0);
    }
    {
        SCOPED_TRACE("an effect that refuses the block: the edit waits for the next one");
        FixturePlugin fixture("ProcessFails");
        ASSERT_TRUE(fixture.load());
        fixture.plugin->startProcessing();
        VST3PluginTestPeer::handler(*fixture.plugin)->performEdit(0, 0.25);
        std::vector<uint8_t> component, controller;
        // Saving still succeeds when the effect refuses the one-frame block; only the edit stays
        // pending.
        ASSERT_TRUE(fixture.plugin->getState(component, controller));
        fixture.plugin->runBlock(kBlockFrames);
        EXPECT_EQ(fixture.stats->lastInputParameterCount, 1);
        // The full block length shows that the parameter change counted above came with this block
        // and not with the one-frame block sent by getState.
        EXPECT_EQ(fixture.stats->lastNumSamples, kBlockFrames);
    }
}

TEST(PluginState, OnlyBytesUpToTheFinalStreamPositionAreSaved) {
    FixturePlugin fixture("StateSeeksBack");
    ASSERT_TRUE(fixture.load());
    std::vector<uint8_t> component, controller;
    ASSERT_TRUE(fixture.plugin->getState(component, controller));
    // The state ends where the effect leaves the stream position, not at the last byte written: of
    // 8 bytes written, with the position back at 4, the first 4 are kept.
    EXPECT_EQ(component, gainState(1.0f)) << "the 4 bytes written past it are dropped";
}

TEST(PluginState, ControllerWithoutStateGetsTheComponentStateOnly) {
    FixturePlugin fixture("ControllerWithoutState");
    ASSERT_TRUE(fixture.load());
    std::vector<uint8_t> component, controller = {1};
    ASSERT_TRUE(fixture.plugin->getState(component, controller));
    EXPECT_EQ(component, gainState(1.0f));
    EXPECT_TRUE(controller.empty());
    EXPECT_EQ(encodeStateHex(controller), "");

    const int64_t handedOver = fixture.stats->controllerSetComponentStateCalls;
    // An empty controller state is accepted, unlike an empty component state: the controller still
    // gets the component state, but its own setState is not called.
    ASSERT_TRUE(fixture.plugin->setState(component, controller));
    EXPECT_EQ(fixture.stats->controllerSetComponentStateCalls, handedOver + 1);
    EXPECT_EQ(fixture.stats->controllerSetStateCalls, 0);
}

TEST(PluginState, RefusedComponentStateLeavesTheControllerAlone) {
    FixturePlugin fixture("RefuseSetState");
    ASSERT_TRUE(fixture.load());
    const int64_t handedOver = fixture.stats->controllerSetComponentStateCalls;
    // The component goes first, and its refusal ends the restore before the controller gets either
    // blob, so the two cannot end up with different states.
    EXPECT_FALSE(fixture.plugin->setState(gainState(0.5f), kControllerState));
    EXPECT_EQ(fixture.stats->componentSetStateCalls, 1);
    EXPECT_EQ(fixture.stats->controllerSetComponentStateCalls, handedOver);
    EXPECT_EQ(fixture.stats->controllerSetStateCalls, 0);
    EXPECT_DOUBLE_EQ(fixture.stats->gain, 1.0);
}

TEST(PluginState, EmptyOrCorruptedStateNeverReachesTheEffect) {
    FixturePlugin fixture("Gain");
    ASSERT_TRUE(fixture.load());
    EXPECT_FALSE(fixture.plugin->setState({}, kControllerState));
    // The text starts with a valid byte, 00, but that byte must not get through as a one-byte
    // state.
    EXPECT_FALSE(fixture.plugin->setState(decodeStateHex("00zz"), {}));
    EXPECT_EQ(fixture.stats->componentSetStateCalls, 0);
    EXPECT_EQ(fixture.stats->controllerSetStateCalls, 0);
}

TEST(PluginState, UnloadedInstanceHasNoState) {
    Vst3AudioData owner;
    VST3Plugin plugin(&owner);
    // A failed getState also has to clear both vectors, so the caller cannot mistake old bytes for
    // a saved state.
    std::vector<uint8_t> component = {1}, controller = {2};
    EXPECT_FALSE(plugin.getState(component, controller));
    EXPECT_TRUE(component.empty());
    EXPECT_TRUE(controller.empty());
    // The state has the size of a real one, so it is refused because nothing is loaded, not
    // because it is empty.
    EXPECT_FALSE(plugin.setState({1, 2, 3, 4}, {}));
}

} // namespace

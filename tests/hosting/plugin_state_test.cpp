// VST3Plugin::getState / setState against the fixture bundles.
#include "fixture_plugin.h"
#include "tavlo/presets/state_hex.h"

#include <cstring>

namespace {

// The fixtures' component state: the gain as a little-endian float.
std::vector<uint8_t> gainState(float gain) {
    std::vector<uint8_t> bytes(sizeof gain);
    std::memcpy(bytes.data(), &gain, sizeof gain);
    return bytes;
}

const std::vector<uint8_t> kControllerState = {'F', 'X', 'C', '1'};

TEST(PluginState, ReadsBothBlobsAndRestoresThem) {
    FixturePlugin fixture("Gain");
    ASSERT_TRUE(fixture.load());
    std::vector<uint8_t> component = {9, 9}, controller = {9};
    ASSERT_TRUE(fixture.plugin->getState(component, controller));
    EXPECT_EQ(component, gainState(1.0f));
    EXPECT_EQ(controller, kControllerState);
    EXPECT_EQ(encodeStateHex(gainState(0.5f)), "0000003f");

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

TEST(PluginState, OnlyBytesUpToTheFinalStreamPositionAreSaved) {
    FixturePlugin fixture("StateSeeksBack");
    ASSERT_TRUE(fixture.load());
    std::vector<uint8_t> component, controller;
    ASSERT_TRUE(fixture.plugin->getState(component, controller));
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
    ASSERT_TRUE(fixture.plugin->setState(component, controller));
    EXPECT_EQ(fixture.stats->controllerSetComponentStateCalls, handedOver + 1);
    EXPECT_EQ(fixture.stats->controllerSetStateCalls, 0);
}

TEST(PluginState, RefusedComponentStateLeavesTheControllerAlone) {
    FixturePlugin fixture("RefuseSetState");
    ASSERT_TRUE(fixture.load());
    const int64_t handedOver = fixture.stats->controllerSetComponentStateCalls;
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
    EXPECT_FALSE(fixture.plugin->setState(decodeStateHex("00zz"), {}));
    EXPECT_EQ(fixture.stats->componentSetStateCalls, 0);
    EXPECT_EQ(fixture.stats->controllerSetStateCalls, 0);
}

TEST(PluginState, UnloadedInstanceHasNoState) {
    Vst3AudioData owner;
    VST3Plugin plugin(&owner);
    std::vector<uint8_t> component = {1}, controller = {2};
    EXPECT_FALSE(plugin.getState(component, controller));
    EXPECT_TRUE(component.empty());
    EXPECT_TRUE(controller.empty());
    EXPECT_FALSE(plugin.setState({1, 2, 3, 4}, {}));
}

} // namespace

// Selection and loading: what update does with "vst3_plugin" and the saved state keys.
#include <gtest/gtest.h>

#include "filter_harness.h"
#include "hosting/vst3_plugin.h"

using namespace filtertest;
using orvane::fixtures::StatsHandle;

namespace {

// Hex text, two digits a byte: 00 00 00 3f read as a little-endian 32-bit float is 0x3F000000,
// which is 0.5.
constexpr const char* kHalfGainState = "0000003f";   // gain 0.5
constexpr const char* kControllerState = "46584331"; // "FXC1", the fixture controller's state

StatsHandle stats(const char* name) {
    return StatsHandle(orvane::fixtures::sharedObjectPath(fixtureDir(), name));
}

// The returned pointer shares ownership, so a caller that keeps it keeps the effect alive. Used as
// a temporary, it lets go at the end of the statement.
std::shared_ptr<VST3Plugin> effectOf(const Filter& filter) {
    return std::atomic_load(&filter.record->plugin);
}

} // namespace

TEST(FilterSelection, EmptySelectionLoadsNothingAndClearsTheStateKeys) {
    // Both keys start with text in them, so finding them empty afterwards shows that they were
    // cleared and not merely never set.
    Filter filter(makeSettings({{"vst3_state", kHalfGainState}, {"vst3_ctrl_state", "00"}}));
    EXPECT_FALSE(effectOf(filter));
    EXPECT_FALSE(filter.record->isRunning());
    EXPECT_EQ(getString(filter.settings, "vst3_state"), "");
    EXPECT_EQ(getString(filter.settings, "vst3_ctrl_state"), "");
}

TEST(FilterSelection, FirstApplicationRestoresTheSavedStates) {
    struct Case {
        const char* controllerState;
        int controllerSetStateCalls;
    };
    // The second case leaves the controller state empty: the controller's setState must then not
    // be called at all, while the component is restored just the same.
    for (Case c : {Case{kControllerState, 1}, Case{"", 0}}) {
        SCOPED_TRACE(c.controllerState);
        // Taken anew on each pass and declared before the filter, so the filter is destroyed
        // first. The expected counts are absolute, which needs counters that start from zero for
        // each case.
        StatsHandle gain = stats("Gain");
        ASSERT_TRUE(gain.valid());
        Filter filter(makeSettings({{"vst3_plugin", fixtureId("Gain")},
                                    {"vst3_path", fixtureBundle("Gain")},
                                    {"vst3_state", kHalfGainState},
                                    {"vst3_ctrl_state", c.controllerState}}));
        ASSERT_TRUE(effectOf(filter));
        EXPECT_TRUE(filter.record->isRunning());
        EXPECT_EQ(gain->componentSetStateCalls, 1);
        // An exact comparison is fine here, since 0.5 has an exact binary representation.
        EXPECT_EQ(gain->gain, 0.5);
        EXPECT_EQ(gain->controllerSetStateCalls, c.controllerSetStateCalls);
        // Once from the plug provider's setup, once after the component's restore.
        EXPECT_EQ(gain->controllerSetComponentStateCalls, 2);
    }
}

TEST(FilterSelection, CorruptStateTextLeavesTheEffectAtItsDefaults) {
    // The capture has to exist before the filter, because constructing the filter already loads
    // the effect and logs.
    LogCapture log;
    StatsHandle gain = stats("Gain");
    Filter filter(makeSettings({{"vst3_plugin", fixtureId("Gain")},
                                {"vst3_path", fixtureBundle("Gain")},
                                {"vst3_state", "abc"}}));
    ASSERT_TRUE(effectOf(filter));
    EXPECT_EQ(gain->componentSetStateCalls, 0);
    EXPECT_EQ(gain->gain, 1.0);
    EXPECT_EQ(log.countContaining("Corrupted VST3 settings."), 1);
    EXPECT_EQ(log.countContaining("VST3 failure; failed to load settings."), 1);
}

TEST(FilterSelection, SwitchingEffectsClearsTheStateBeforeTheNextLoads) {
    StatsHandle gain = stats("Gain");
    StatsHandle other = stats("NoParameters");
    Filter filter(makeSettings({{"vst3_plugin", fixtureId("Gain")},
                                {"vst3_path", fixtureBundle("Gain")},
                                {"vst3_state", kHalfGainState},
                                {"vst3_ctrl_state", kControllerState}}));
    ASSERT_TRUE(effectOf(filter));

    // Both keys change before the single update. An update in between would pair the new class id
    // with the old bundle, which is a failed load.
    tavlo_data_set_string(filter.settings, "vst3_plugin", fixtureId("NoParameters").c_str());
    tavlo_data_set_string(filter.settings, "vst3_path", fixtureBundle("NoParameters").c_str());
    filter.update();
    ASSERT_TRUE(effectOf(filter));
    EXPECT_EQ(effectOf(filter)->name(), "NoParameters");
    EXPECT_EQ(getString(filter.settings, "vst3_state"), "");
    EXPECT_EQ(getString(filter.settings, "vst3_ctrl_state"), "");
    EXPECT_EQ(other->componentSetStateCalls, 0) << "the new effect starts from its defaults";
    // The old effect's destruction is queued for the main thread, so the queue has to run before
    // the instance count can drop to zero.
    runMainThread();
    EXPECT_EQ(gain->instancesAlive, 0) << "the previous effect is destroyed on the main thread";
}

TEST(FilterSelection, ReapplyingTheSameSelectionNeitherReloadsNorRestores) {
    StatsHandle gain = stats("Gain");
    Filter filter(makeSettings({{"vst3_plugin", fixtureId("Gain")},
                                {"vst3_path", fixtureBundle("Gain")},
                                {"vst3_state", kHalfGainState}}));
    // Holding the first effect keeps its address from being reused, so the pointer comparison
    // below cannot mistake a reloaded effect for the same one.
    std::shared_ptr<VST3Plugin> first = effectOf(filter);
    ASSERT_TRUE(first);
    filter.update();
    filter.update();
    EXPECT_EQ(effectOf(filter), first);
    EXPECT_EQ(gain->componentInitializes, 1);
    EXPECT_EQ(gain->componentSetStateCalls, 1);
}

TEST(FilterSelection, FailedLoadIsMarkedAndNotRetriedForTheSameSelection) {
    LogCapture log;
    StatsHandle gain = stats("Gain");
    // The Gain bundle holds no class with the NoParameters id.
    Filter filter(makeSettings(
        {{"vst3_plugin", fixtureId("NoParameters")}, {"vst3_path", fixtureBundle("Gain")}}));
    EXPECT_FALSE(effectOf(filter));
    EXPECT_TRUE(filter.record->hasFailedLoad());
    EXPECT_FALSE(filter.record->isRunning());
    EXPECT_EQ(log.countContaining("Failed to initialize VST3 plugin"), 1);
    EXPECT_EQ(log.countContaining("VST3 failure; plugin deactivated."), 1);
    // Remembered instead of compared with a fixed number: only a change after the next update
    // matters, not how often the first attempt entered the module.
    const int64_t entries = gain->moduleEntries;

    filter.update();
    EXPECT_EQ(gain->moduleEntries, entries) << "the same selection must not be loaded again";
    EXPECT_TRUE(filter.record->hasFailedLoad());

    // A different selection clears the mark.
    tavlo_data_set_string(filter.settings, "vst3_plugin", fixtureId("Gain").c_str());
    filter.update();
    EXPECT_TRUE(effectOf(filter));
    EXPECT_FALSE(filter.record->hasFailedLoad());
}

TEST(FilterSelection, EffectWhoseOnlyInputIsASideChainIsRefusedAndAudioPassesThrough) {
    for (tavlo_speaker_layout layout : {TAVLO_SPEAKERS_STEREO, TAVLO_SPEAKERS_5POINT1}) {
        for (const char* name : {"AuxOnlyMono", "AuxOnlyStereo"}) {
            SCOPED_TRACE(std::string(name) + " layout " + std::to_string(int(layout)));
            // A new capture for each of the four combinations, so that each must log its messages
            // exactly once.
            LogCapture log;
            Filter filter(makeSettings({{"vst3_plugin", fixtureId(name)},
                                        {"vst3_path", fixtureBundle(name)}}),
                          48000, layout);
            EXPECT_FALSE(effectOf(filter));
            EXPECT_TRUE(filter.record->hasFailedLoad()) << "the sheet shows the failure";
            EXPECT_FALSE(filter.record->isRunning());
            EXPECT_FALSE(filter.record->sidechainSupported) << "no side-chain list offered";
            EXPECT_EQ(log.countContaining("No (main) input bus detected"), 1);
            EXPECT_EQ(log.countContaining("Error during the bus scan."), 1);

            SignalSource signal(filter.record->channels, 5000000000ull, 48000);
            tavlo_audio_data* in = signal.next(480);
            // Read before the call, because the same packet comes back and a sample changed in
            // place could not be noticed afterwards. The check against zero below makes sure that
            // the comparison is not between two silences.
            const float first = reinterpret_cast<float*>(in->data[1])[3];
            EXPECT_EQ(vst3FilterAudio(filter.record, in), in);
            EXPECT_EQ(reinterpret_cast<float*>(in->data[1])[3], first);
            EXPECT_NE(first, 0.0f);
        }
    }
}

TEST(FilterSelection, NoBundlePathMeansNoLoadAndPassThrough) {
    Filter filter(makeSettings({{"vst3_plugin", fixtureId("Gain")}}));
    EXPECT_FALSE(effectOf(filter));
    // A selection without a path is incomplete rather than failed, so the failure mark stays off.
    EXPECT_FALSE(filter.record->hasFailedLoad());
}

TEST(FilterSelection, UpdateDuringALoadUnderWayLoadsNothing) {
    LogCapture log;
    StatsHandle gain = stats("Gain");
    // Starts with no selection, so the update below is the first to see one.
    Filter filter(makeSettings({}));
    filter.record->state = FilterState::loading; // another update of this filter is inside its load
    tavlo_data_set_string(filter.settings, "vst3_plugin", fixtureId("Gain").c_str());
    tavlo_data_set_string(filter.settings, "vst3_path", fixtureBundle("Gain").c_str());
    filter.update();
    EXPECT_FALSE(effectOf(filter));
    EXPECT_EQ(gain->componentInitializes, 0);
    EXPECT_FALSE(filter.record->isRunning());
    EXPECT_EQ(log.countContaining("VST3 failure; plugin deactivated."), 1);
    EXPECT_EQ(filter.record->state, FilterState::loading) << "the other load still owns the state";
    // With the state idle again, a load under way can no longer be what holds back the next
    // update; only the recorded selection can.
    filter.record->state = FilterState::idle;
    filter.update(); // the selection is recorded: it is not loaded now either
    EXPECT_FALSE(effectOf(filter));
}

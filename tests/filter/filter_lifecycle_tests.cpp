// Create, save and destroy: the settings keys save writes, and that a filter's record outlives
// its effect.
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>

#include "../hosting/plugin_test_peer.h"
#include "filter_harness.h"
#include "hosting/vst3_plugin.h"

using namespace filtertest;
using orvane::fixtures::StatsHandle;

namespace {
StatsHandle stats(const char* name) {
    return StatsHandle(orvane::fixtures::sharedObjectPath(fixtureDir(), name));
}
} // namespace

TEST(FilterLifecycle, CreateTakesTheHostFormat) {
    struct Case {
        uint32_t rate;
        tavlo_speaker_layout layout;
        uint64_t channels;
        uint64_t blockFrames;
    };
    for (Case c :
         {Case{48000, TAVLO_SPEAKERS_STEREO, 2, 480}, Case{44100, TAVLO_SPEAKERS_MONO, 1, 441},
          Case{96000, TAVLO_SPEAKERS_7POINT1, 8, 960}}) {
        Filter filter(makeSettings({}), c.rate, c.layout);
        Vst3AudioData* d = filter.record;
        EXPECT_EQ(d->sampleRate, c.rate);
        EXPECT_EQ(d->channels, c.channels);
        EXPECT_EQ(d->blockFrames, c.blockFrames);
        EXPECT_EQ(d->speakers, c.layout);
        EXPECT_TRUE(d->noView);
        EXPECT_EQ(d->timestampOffsetNs, 10000000u);
        for (size_t ch = 0; ch < TAVLO_MAX_AUDIO_CHANNELS; ++ch) {
            const bool used = ch < c.channels;
            EXPECT_EQ(d->inputBlock[ch] != nullptr, used);
            EXPECT_EQ(d->sidechainBlock[ch] != nullptr, used);
            EXPECT_EQ(d->inputFifo[ch].capacity, used ? c.blockFrames * 32 : 0);
        }
        // Eight blocks of side-chain audio waiting, in rings of four times that.
        EXPECT_EQ(d->sidechainQueue.capacity(), 4 * std::max<size_t>(8 * c.blockFrames, 2048));
        // Work blocks hold 10 ms or the longest fixed block an effect may need.
        EXPECT_EQ(d->workBlockFrames, std::max<uint64_t>(c.blockFrames, 1024));
        if (c.channels > 1) {
            EXPECT_EQ(d->inputBlock[1], d->inputBlock[0] + d->workBlockFrames);
        }
    }
}

TEST(FilterLifecycle, SaveStoresBothStatesPathAndName) {
    Filter filter(makeSettings({{"vst3_plugin", fixtureId("Gain")},
                                {"vst3_path", fixtureBundle("Gain")},
                                {"vst3_name", "Gain"},
                                {"vst3_state", "0000003f"}}));
    tavlo_data_t* saved = tavlo_data_create();
    vst3Save(filter.record, saved);
    EXPECT_EQ(getString(saved, "vst3_state"), "0000003f");
    EXPECT_EQ(getString(saved, "vst3_ctrl_state"), "46584331");
    EXPECT_EQ(getString(saved, "vst3_path"), fixtureBundle("Gain"));
    EXPECT_EQ(getString(saved, "vst3_name"), "Gain");
    tavlo_data_release(saved);
}

TEST(FilterLifecycle, SaveOfAControllerWithoutStateStoresAnEmptyControllerText) {
    Filter filter(makeSettings({{"vst3_plugin", fixtureId("ControllerWithoutState")},
                                {"vst3_path", fixtureBundle("ControllerWithoutState")}}));
    ASSERT_TRUE(std::atomic_load(&filter.record->plugin));
    tavlo_data_t* saved = tavlo_data_create();
    vst3Save(filter.record, saved);
    EXPECT_EQ(getString(saved, "vst3_state"), "0000803f"); // default gain 1.0
    EXPECT_TRUE(tavlo_data_has_user_value(saved, "vst3_ctrl_state"));
    EXPECT_EQ(getString(saved, "vst3_ctrl_state"), "");
    tavlo_data_release(saved);
}

// An effect that refuses the stored state runs at its defaults. Saving must write the user's
// stored texts back, not those defaults, until the user changes something in the effect.
TEST(FilterLifecycle, RefusedStoredStateIsSavedBackUntilTheEffectChanges) {
    LogCapture log;
    const std::string storedState = "0000c03f"; // gain 1.5; the effect stays at 1.0
    const std::string storedControllerState = "46584332";
    Filter filter(makeSettings({{"vst3_plugin", fixtureId("RefuseSetState")},
                                {"vst3_path", fixtureBundle("RefuseSetState")},
                                {"vst3_state", storedState},
                                {"vst3_ctrl_state", storedControllerState}}));
    std::shared_ptr<VST3Plugin> effect = std::atomic_load(&filter.record->plugin);
    ASSERT_TRUE(effect);
    auto save = [&filter](const char* key) {
        tavlo_data_t* saved = tavlo_data_create();
        vst3Save(filter.record, saved);
        std::string texts = getString(saved, "vst3_state") + " " + getString(saved, key);
        tavlo_data_release(saved);
        return texts;
    };
    EXPECT_EQ(save("vst3_ctrl_state"), storedState + " " + storedControllerState);
    EXPECT_EQ(save("vst3_ctrl_state"), storedState + " " + storedControllerState);
    EXPECT_EQ(save("vst3_path"), storedState + " " + fixtureBundle("RefuseSetState"));
    EXPECT_EQ(log.countContaining("VST3 failure; failed to load settings."), 1);
    EXPECT_EQ(log.countContaining("failed to save settings"), 0);

    // The user turns the gain to 0.5 in the editor; the next block applies it.
    ASSERT_EQ(VST3PluginTestPeer::handler(*effect)->performEdit(0, 0.25), Steinberg::kResultOk);
    SignalSource signal(2, 0, 48000);
    vst3FilterAudio(filter.record, signal.next(480));
    EXPECT_EQ(save("vst3_ctrl_state"), "0000003f 46584331") << "the effect's own state now";
    EXPECT_EQ(save("vst3_ctrl_state"), "0000003f 46584331");
    EXPECT_EQ(log.countContaining("VST3 failure; failed to load settings."), 1);
}

// Another selection starts from that effect's defaults, and so does its saved state.
TEST(FilterLifecycle, AnotherSelectionForgetsTheRefusedState) {
    Filter filter(makeSettings({{"vst3_plugin", fixtureId("RefuseSetState")},
                                {"vst3_path", fixtureBundle("RefuseSetState")},
                                {"vst3_state", "0000c03f"}}));
    ASSERT_TRUE(std::atomic_load(&filter.record->plugin));
    tavlo_data_set_string(filter.settings, "vst3_plugin", fixtureId("Gain").c_str());
    tavlo_data_set_string(filter.settings, "vst3_path", fixtureBundle("Gain").c_str());
    filter.update();
    ASSERT_TRUE(std::atomic_load(&filter.record->plugin));
    tavlo_data_t* saved = tavlo_data_create();
    vst3Save(filter.record, saved);
    EXPECT_EQ(getString(saved, "vst3_state"), "0000803f"); // Gain's default 1.0
    tavlo_data_release(saved);
}

TEST(FilterLifecycle, SaveWithoutAnEffectKeepsWhatWasSavedBefore) {
    Filter filter(makeSettings({}));
    tavlo_data_t* saved = makeSettings({{"vst3_state", "0102"}, {"vst3_path", "/old"}});
    vst3Save(filter.record, saved);
    EXPECT_EQ(getString(saved, "vst3_state"), "0102");
    EXPECT_EQ(getString(saved, "vst3_path"), "/old");
    EXPECT_FALSE(tavlo_data_has_user_value(saved, "vst3_name"));
    tavlo_data_release(saved);
}

TEST(FilterLifecycle, RecordOutlivesAnEffectThatIsStillReferenced) {
    StatsHandle gain = stats("Gain");
    tavlo_reset_audio(48000, TAVLO_SPEAKERS_STEREO);
    tavlo_data_t* settings =
        makeSettings({{"vst3_plugin", fixtureId("Gain")}, {"vst3_path", fixtureBundle("Gain")}});
    auto* d = static_cast<Vst3AudioData*>(vst3Create(settings, nullptr));
    // Another thread (the video tick, a side-chain capture) still holds the effect.
    std::shared_ptr<VST3Plugin> held = std::atomic_load(&d->plugin);
    ASSERT_TRUE(held);
    QPointer<VST3Plugin> watch(held.get());
    bool recordAliveAtEffectDestruction = false;
    QObject::connect(held.get(), &QObject::destroyed, [&] {
        // Slots run in connection order and the filter connects its own in destroy, after
        // this one: the record must still be intact here.
        recordAliveAtEffectDestruction = d->source == nullptr && d->channels == 2;
    });

    vst3Destroy(d);
    runMainThread();
    EXPECT_TRUE(watch) << "the effect lives while a reference is held";
    EXPECT_EQ(gain->setActiveOff, 0);

    held.reset(); // the last reference: deleteLater
    EXPECT_TRUE(watch) << "destruction waits for the main thread";
    runMainThread();
    EXPECT_FALSE(watch);
    EXPECT_TRUE(recordAliveAtEffectDestruction);
    EXPECT_EQ(gain->instancesAlive, 0);
    EXPECT_EQ(gain->setActiveOff, 1);
    tavlo_data_release(settings);
    // The record itself was freed by the destroyed handler; ASan reports it if not.
}

TEST(FilterLifecycle, DestroyWithoutAnEffectFreesAtOnce) {
    tavlo_reset_audio(48000, TAVLO_SPEAKERS_MONO);
    tavlo_data_t* settings = makeSettings({});
    void* d = vst3Create(settings, nullptr);
    vst3Destroy(d); // ASan and LSan see a double free or a leak here
    tavlo_data_release(settings);
}

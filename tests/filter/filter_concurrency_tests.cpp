// The filter's threads at once, as the host runs them: the audio thread in vst3FilterAudio,
// the settings thread switching effects, the video thread ticking, and the main thread (this
// test's main thread) running latency restarts and the deferred destruction. The fixtures
// count every call that breaks the VST3 call order. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "discovery/scanner_state.h"
#include "filter_harness.h"
#include "hosting/vst3_plugin.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

using namespace filtertest;

namespace {

struct CallOrderBreaches {
    int64_t lifecycleDuringProcess = 0;
    int64_t processOutsideProcessing = 0;
    int64_t processWhileInactive = 0;

    void add(const orvane::fixtures::StatsHandle& stats) {
        lifecycleDuringProcess += stats->lifecycleCallsDuringProcess;
        processOutsideProcessing += stats->processOutsideProcessing;
        processWhileInactive += stats->processWhileInactive;
    }
};

} // namespace

TEST(FilterThreads, SwitchingEffectsAndLatencyRestartsWhileAudioRunsKeepTheCallOrder) {
    using orvane::fixtures::sharedObjectPath;
    orvane::fixtures::StatsHandle gainStats(sharedObjectPath(fixtureDir(), "Gain"));
    orvane::fixtures::StatsHandle latencyStats(sharedObjectPath(fixtureDir(), "LatencyChange"));
    orvane::fixtures::StatsHandle monoStats(sharedObjectPath(fixtureDir(), "MonoOnly"));
    ASSERT_TRUE(gainStats.valid());
    ASSERT_TRUE(latencyStats.valid());
    ASSERT_TRUE(monoStats.valid());

    Filter filter(
        makeSettings({{"vst3_plugin", fixtureId("Gain")}, {"vst3_path", fixtureBundle("Gain")}}));
    Vst3AudioData* d = filter.record;
    std::atomic<bool> settingsDone{false};
    std::atomic<int> audioPackets{0};
    std::atomic<int> badSamples{0};

    std::thread audio([&] {
        SignalSource signal(2, 1000000000ull, 48000);
        while (!settingsDone || audioPackets < 200) {
            tavlo_audio_data* out = vst3FilterAudio(d, signal.next(441));
            if (out)
                for (uint32_t i = 0; i < out->frames; ++i)
                    if (!std::isfinite(reinterpret_cast<const float*>(out->data[0])[i]))
                        ++badSamples;
            ++audioPackets;
        }
    });
    std::thread video([&] {
        while (!settingsDone)
            vst3Tick(d, 1.0f / 60);
    });
    constexpr int kSwitches = 200;
    std::atomic<int> edits{0};
    std::thread settings([&] {
        // Even switches load LatencyChange, odd ones Gain or MonoOnly, which runs as linked mono
        // instances on the stereo track.
        const char* names[] = {"LatencyChange", "Gain", "LatencyChange", "MonoOnly"};
        for (int i = 0; i < kSwitches; ++i) {
            tavlo_data_t* next = makeSettings({{"vst3_plugin", fixtureId(names[i % 4])},
                                               {"vst3_path", fixtureBundle(names[i % 4])}});
            vst3Update(d, next);
            tavlo_data_release(next);
            // Every effect sees audio, and every LatencyChange instance a restart request,
            // before it is switched away (however the threads are scheduled).
            const int packets = audioPackets;
            const int editsBefore = edits;
            while (audioPackets < packets + 2 || (i % 2 == 0 && edits == editsBefore))
                std::this_thread::yield();
        }
        settingsDone = true;
    });
    // The main thread plays the effect's editor: moving the LatencyChange fixture's gain makes
    // its controller announce a new latency, and the queued restarts run here.
    while (!settingsDone) {
        std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
        if (plugin && plugin->name() == "LatencyChange" && plugin->editController())
            plugin->editController()->setParamNormalized(0, double(++edits % 100) / 100);
        plugin.reset();
        runMainThread();
    }
    settings.join();
    video.join();
    audio.join();
    runMainThread();

    CallOrderBreaches breaches;
    breaches.add(gainStats);
    breaches.add(latencyStats);
    breaches.add(monoStats);
    EXPECT_EQ(breaches.lifecycleDuringProcess, 0);
    EXPECT_EQ(breaches.processOutsideProcessing, 0);
    EXPECT_EQ(breaches.processWhileInactive, 0);
    EXPECT_GE(latencyStats->restartRequests, kSwitches / 2) << "the effect asked for restarts";
    EXPECT_GT(gainStats->processCalls + latencyStats->processCalls, 0) << "audio was processed";
    EXPECT_GT(monoStats->processCalls, 0) << "the linked mono instances processed audio";
    EXPECT_EQ(badSamples, 0);
    ASSERT_TRUE(std::atomic_load(&d->plugin));
    EXPECT_EQ(std::atomic_load(&d->plugin)->name(), "MonoOnly");
}

// Host-set parameters on the Qt main thread while the audio thread runs linked mono instances:
// each edit reaches both instances, so once the edits stop, both channels carry the last gain.
TEST(FilterThreads, EditsReachEveryLinkedInstanceWhileAudioRuns) {
    Filter filter(makeSettings(
        {{"vst3_plugin", fixtureId("MonoOnly")}, {"vst3_path", fixtureBundle("MonoOnly")}}));
    Vst3AudioData* d = filter.record;
    std::shared_ptr<VST3Plugin> effect = std::atomic_load(&d->plugin);
    ASSERT_TRUE(effect);
    ASSERT_EQ(effect->instanceCount(), 2);
    std::atomic<bool> editsDone{false};
    std::atomic<int> packetsAfterEdits{0};
    std::atomic<int> mismatches{0};
    std::thread audio([&] {
        SignalSource signal(2, 1000000000ull, 48000);
        while (packetsAfterEdits < 20) {
            const bool afterEdits = editsDone;
            const uint64_t first = signal.samplePosition();
            tavlo_audio_data* out = vst3FilterAudio(d, signal.next(480));
            if (!afterEdits || !out)
                continue;
            if (++packetsAfterEdits < 3)
                continue; // the block in flight when the last edit landed
            for (size_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < out->frames; ++i)
                    if (reinterpret_cast<const float*>(out->data[c])[i] !=
                        0.25f * SignalSource::sample(c, first + i))
                        ++mismatches;
        }
    });
    for (int i = 0; i < 200; ++i) {
        effect->setParameterNormalized(0, (i % 10) / 10.0);
        runMainThread();
    }
    effect->setParameterNormalized(0, 0.125); // gain 0.25
    editsDone = true;
    while (packetsAfterEdits < 20)
        runMainThread();
    audio.join();
    EXPECT_EQ(mismatches, 0);
}

// A selection of a bundle the scan gave up, switched on the settings thread while the main
// thread builds the property sheet: the reason the sheet shows is handed over without a race,
// and the given-up bundle is never loaded.
TEST(FilterThreads, GivenUpReasonReachesTheSheetWhileSelectionsSwitch) {
    const std::string givenUp = "/nonexistent/orvane-test/Hostile.vst3";
    auto list = std::make_shared<VST3PluginList>();
    list->skipped.push_back({givenUp, "crashed (signal 11)", BundleStamp{}});
    scanner_state::publishPluginList(list);
    scanner_state::markScanFinished();

    Filter filter(
        makeSettings({{"vst3_plugin", fixtureId("Gain")}, {"vst3_path", fixtureBundle("Gain")}}));
    Vst3AudioData* d = filter.record;
    std::atomic<bool> settingsDone{false};
    std::atomic<int> refusals{0};
    std::thread settings([&] {
        for (int i = 0; i < 200; ++i) {
            const bool hostile = i % 2 == 0;
            tavlo_data_t* next = makeSettings(
                {{"vst3_plugin",
                  hostile ? std::string("0123456789ABCDEF0123456789ABCDEF") : fixtureId("Gain")},
                 {"vst3_path", hostile ? givenUp : fixtureBundle("Gain")}});
            vst3Update(d, next);
            tavlo_data_release(next);
            if (hostile && d->hasFailedLoad() && !std::atomic_load(&d->plugin))
                ++refusals;
        }
        settingsDone = true;
    });
    int reasonsSeen = 0;
    while (!settingsDone) {
        if (tavlo_properties_t* props = vst3GetProperties(d)) {
            if (tavlo_property_t* line = tavlo_properties_get(props, "vst3_given_up")) {
                const std::string text = tavlo_property_description(line);
                EXPECT_NE(text.find("crashed (signal 11)"), std::string::npos) << text;
                ++reasonsSeen;
            }
            tavlo_properties_destroy(props);
        }
        runMainThread();
    }
    settings.join();
    runMainThread();
    EXPECT_EQ(refusals, 100);
    scanner_state::publishPluginList(nullptr);
    (void)reasonsSeen; // how many sheets fell on a refusal depends on the scheduling
}

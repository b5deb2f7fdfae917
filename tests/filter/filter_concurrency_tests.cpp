// The filter's threads at once, as the host runs them: the audio thread in vst3FilterAudio,
// the settings thread switching effects, the video thread ticking, and the main thread (this
// test's main thread) running latency restarts and the deferred destruction. The fixtures
// count every call that breaks the VST3 call order. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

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
    ASSERT_TRUE(gainStats.valid());
    ASSERT_TRUE(latencyStats.valid());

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
        const char* names[] = {"LatencyChange", "Gain"};
        for (int i = 0; i < kSwitches; ++i) {
            tavlo_data_t* next = makeSettings({{"vst3_plugin", fixtureId(names[i % 2])},
                                               {"vst3_path", fixtureBundle(names[i % 2])}});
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
    EXPECT_EQ(breaches.lifecycleDuringProcess, 0);
    EXPECT_EQ(breaches.processOutsideProcessing, 0);
    EXPECT_EQ(breaches.processWhileInactive, 0);
    EXPECT_GE(latencyStats->restartRequests, kSwitches / 2) << "the effect asked for restarts";
    EXPECT_GT(gainStats->processCalls + latencyStats->processCalls, 0) << "audio was processed";
    EXPECT_EQ(badSamples, 0);
    ASSERT_TRUE(std::atomic_load(&d->plugin));
    EXPECT_EQ(std::atomic_load(&d->plugin)->name(), "Gain");
}

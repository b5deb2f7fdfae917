// The filter's threads at once, as the host runs them: the audio thread in vst3FilterAudio,
// the settings thread switching effects, the video thread ticking, and the Qt main thread (this
// test's main thread) running the deferred destruction. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "filter_harness.h"
#include "hosting/vst3_plugin.h"

using namespace filtertest;

TEST(FilterThreads, SwitchingEffectsWhileAudioRunsIsSafe) {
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
    std::thread settings([&] {
        const char* names[] = {"NoParameters", "Gain"};
        for (int i = 0; i < 20; ++i) {
            tavlo_data_t* next = makeSettings({{"vst3_plugin", fixtureId(names[i % 2])},
                                               {"vst3_path", fixtureBundle(names[i % 2])}});
            vst3Update(d, next);
            tavlo_data_release(next);
        }
        settingsDone = true;
    });
    while (!settingsDone)
        runMainThread();
    settings.join();
    video.join();
    audio.join();
    runMainThread();
    EXPECT_EQ(badSamples, 0);
    ASSERT_TRUE(std::atomic_load(&d->plugin));
    EXPECT_EQ(std::atomic_load(&d->plugin)->name(), "Gain");
}

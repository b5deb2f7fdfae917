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
        // MonoOnly runs as linked mono instances on the stereo track.
        const char* names[] = {"NoParameters", "MonoOnly", "Gain"};
        for (int i = 0; i < 21; ++i) {
            tavlo_data_t* next = makeSettings({{"vst3_plugin", fixtureId(names[i % 3])},
                                               {"vst3_path", fixtureBundle(names[i % 3])}});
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

// A mono effect on a wider track runs as linked mono instances, one per channel: every channel
// processed alike, the saved state restored into all and saved from the first, host-set
// parameters and the side-chain reaching each.
#include <gtest/gtest.h>

#include "filter_harness.h"
#include "hosting/vst3_plugin.h"

using namespace filtertest;
using orvane::fixtures::StatsHandle;

namespace {

// Five seconds in nanoseconds, the timestamp of the first packet. SignalSource counts time and
// samples apart, so the signal itself still begins at sample 0.
constexpr uint64_t kStartNs = 5000000000ull;
constexpr const char* kHalfGainState = "0000003f"; // gain 0.5

StatsHandle stats(const char* name) {
    return StatsHandle(orvane::fixtures::sharedObjectPath(fixtureDir(), name));
}

// The pointer is read atomically because the record shares it with other threads. A caller's copy
// keeps the effect alive; as a local declared after its Filter it is released first, so the
// main-thread run in ~Filter can still carry out the effect's deferred destruction.
std::shared_ptr<VST3Plugin> effectOf(const Filter& filter) {
    return std::atomic_load(&filter.record->plugin);
}

// Feeds one 480-frame packet and checks that every channel came back as gain * its input.
void expectEveryChannelScaled(Filter& filter, SignalSource& signal, float gain) {
    // Read before next(), which moves the position on by 480: sample(c, first + i) then describes
    // the packet just sent, also on a second call with the same signal.
    const uint64_t first = signal.samplePosition();
    tavlo_audio_data* out = vst3FilterAudio(filter.record, signal.next(480));
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(out, nullptr);
    for (size_t c = 0; c < filter.record->channels; ++c) {
        const float* plane = reinterpret_cast<const float*>(out->data[c]);
        for (uint32_t i = 0; i < out->frames; ++i) {
            // The comparison can be exact because the gains used here, 1, 0.5 and 0.25, are powers
            // of two and scaling by them does not round. Channel 1 at sample 0 is (104729 % 2001 -
            // 1000) / 1000 = -0.323, so -0.1615 is wanted at gain 0.5. Since each channel carries
            // other values, swapped or copied channels fail too.
            const float want = gain * SignalSource::sample(c, first + i);
            if (plane[i] != want) {
                ADD_FAILURE() << "channel " << c << " frame " << i << ": " << plane[i]
                              << " != " << want;
                // One mismatch is enough; a wrong gain would otherwise report nearly every frame
                // of every channel.
                return;
            }
        }
    }
}

} // namespace

TEST(FilterLinkedMono, MonoEffectRunsOncePerChannelWithTheRestoredState) {
    struct Case {
        tavlo_speaker_layout layout;
        int instances;
    };
    for (Case c : {Case{TAVLO_SPEAKERS_STEREO, 2}, Case{TAVLO_SPEAKERS_5POINT1, 6}}) {
        SCOPED_TRACE(c.instances);
        // Opened anew in each pass and ahead of the filter, so it sees the lines logged during
        // creation and the count of 2 below covers this pass alone.
        LogCapture log;
        // The counts below are those of this pass alone: the second pass expects 6 restored
        // states, not 2 + 6.
        StatsHandle mono = stats("MonoOnly");
        Filter filter(makeSettings({{"vst3_plugin", fixtureId("MonoOnly")},
                                    {"vst3_path", fixtureBundle("MonoOnly")},
                                    {"vst3_state", kHalfGainState}}),
                      48000, c.layout);
        std::shared_ptr<VST3Plugin> effect = effectOf(filter);
        ASSERT_TRUE(effect);
        EXPECT_FALSE(filter.record->hasFailedLoad());
        EXPECT_EQ(effect->instanceCount(), c.instances);
        EXPECT_EQ(log.countContaining("runs as " + std::to_string(c.instances) +
                                      " linked mono instances"),
                  2)
            << "the hosting line and the filter line";
        EXPECT_EQ(mono->componentSetStateCalls, c.instances) << "restored into every instance";
        EXPECT_EQ(mono->setProcessingOn, c.instances);

        SignalSource signal(filter.record->channels, kStartNs, 48000);
        expectEveryChannelScaled(filter, signal, 0.5f);
        // At 48000 Hz a 480-frame packet is exactly one 10 ms block, so each instance has
        // processed once.
        EXPECT_EQ(mono->processCalls, c.instances);

        tavlo_data_t* saved = tavlo_data_create();
        // Only the reads made by the save itself are counted, whatever creation has already read.
        const int64_t readsBefore = mono->componentGetStateCalls;
        vst3Save(filter.record, saved);
        EXPECT_EQ(getString(saved, "vst3_state"), kHalfGainState);
        EXPECT_EQ(mono->componentGetStateCalls - readsBefore, 1) << "saved from the first only";
        tavlo_data_release(saved);
    }
}

TEST(FilterLinkedMono, HostSetParameterReachesEveryInstance) {
    Filter filter(makeSettings(
        {{"vst3_plugin", fixtureId("MonoOnly")}, {"vst3_path", fixtureBundle("MonoOnly")}}));
    std::shared_ptr<VST3Plugin> effect = effectOf(filter);
    ASSERT_TRUE(effect);
    SignalSource signal(2, kStartNs, 48000);
    // The first packet pins the default gain of 1.0, so the change after it can only come from the
    // parameter.
    expectEveryChannelScaled(filter, signal, 1.0f);
    // The fixture's gain is twice the normalized value: 0.125 gives 0.25. The call is made once on
    // the effect, and the check on both channels shows that it reached both instances.
    effect->setParameterNormalized(0, 0.125); // gain 0.25
    expectEveryChannelScaled(filter, signal, 0.25f);
}

TEST(FilterLinkedMono, SideChainIsFedToEveryInstance) {
    StatsHandle mono = stats("MonoOnlyAux");
    Filter filter(makeSettings(
        {{"vst3_plugin", fixtureId("MonoOnlyAux")}, {"vst3_path", fixtureBundle("MonoOnlyAux")}}));
    std::shared_ptr<VST3Plugin> effect = effectOf(filter);
    ASSERT_TRUE(effect);
    ASSERT_EQ(effect->instanceCount(), 2);
    ASSERT_TRUE(filter.record->sidechainSupported);
    // No side-chain source is selected in this test, so the flag is set by hand to make the filter
    // use the queue.
    filter.record->sidechainActive = true;
    // One block of side-chain audio, as the capture callback queues it.
    std::vector<float> block(480, 0.25f);
    // The queue takes one plane per host channel, two for stereo; both may point at the same
    // samples because push only reads them.
    const uint8_t* planes[2] = {reinterpret_cast<const uint8_t*>(block.data()),
                                reinterpret_cast<const uint8_t*>(block.data())};
    // Queued before the packet is filtered, so that the one block processed below finds a full
    // block of 480 side-chain frames waiting.
    filter.record->sidechainQueue.push(planes, block.size());
    SignalSource signal(2, kStartNs, 48000);
    vst3FilterAudio(filter.record, signal.next(480));
    EXPECT_EQ(mono->processCalls, 2);
    EXPECT_EQ(mono->auxFedBlocks, 2) << "both instances got the side-chain block";
    // The side-chain bus of each instance is mono, although the queue holds two channels.
    EXPECT_EQ(mono->lastAuxChannels, 1);
}

TEST(FilterLinkedMono, MonoHostRunsASingleInstance) {
    Filter filter(makeSettings({{"vst3_plugin", fixtureId("MonoOnly")},
                                {"vst3_path", fixtureBundle("MonoOnly")}}),
                  48000, TAVLO_SPEAKERS_MONO);
    std::shared_ptr<VST3Plugin> effect = effectOf(filter);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->instanceCount(), 1);
}

// The instances of one bundle share its loaded module: its entry function has run once for
// all of them, and a class query on the same bundle meanwhile neither enters nor leaves it
// again (a second exit would tear down state the live instances use; real effects crash).
TEST(FilterLinkedMono, InstancesAndClassQueriesShareTheBundlesModule) {
    StatsHandle mono = stats("MonoOnly");
    // Counts are taken as differences from here, since the module may have been entered and left
    // before this test.
    const int64_t entriesBefore = mono->moduleEntries, exitsBefore = mono->moduleExits;
    {
        Filter filter(makeSettings({{"vst3_plugin", fixtureId("MonoOnly")},
                                    {"vst3_path", fixtureBundle("MonoOnly")}}),
                      48000, TAVLO_SPEAKERS_5POINT1);
        ASSERT_TRUE(effectOf(filter));
        ASSERT_EQ(effectOf(filter)->instanceCount(), 6);
        // Entries minus exits is the number of times the module is currently entered. Loading may
        // enter and leave it more than once: two entries and one exit still give 1.
        EXPECT_EQ((mono->moduleEntries - entriesBefore) - (mono->moduleExits - exitsBefore), 1)
            << "six instances, one entered module";

        // From here on the raw counts must stand still; a query that entered and left again would
        // keep the difference at 1 but move both of them.
        const int64_t entries = mono->moduleEntries, exits = mono->moduleExits;
        tavlo_data_t* arguments = makeSettings(
            {{"path", fixtureBundle("MonoOnly")}, {"class_id", fixtureId("MonoOnly")}});
        tavlo_data_t* answer = tavlo_data_create();
        ASSERT_TRUE(vst3Query(nullptr, "vst3_class_info", arguments, answer));
        EXPECT_TRUE(tavlo_data_get_bool(answer, "found"));
        tavlo_data_release(answer);
        tavlo_data_release(arguments);
        EXPECT_EQ(mono->moduleEntries, entries);
        EXPECT_EQ(mono->moduleExits, exits);
    }
    runMainThread(); // the deferred destruction of the effect
    // Checked only after the inner scope has destroyed the filter; no reference to the effect was
    // kept there, so nothing delays its destruction.
    EXPECT_EQ(mono->moduleEntries - entriesBefore, mono->moduleExits - exitsBefore)
        << "every entry is left again once the effect is gone";
}

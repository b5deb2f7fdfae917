// The side-chain input: a second source found by name on the video tick, its audio captured
// and fed to the effect's auxiliary bus, converted to the bus's width. The fixtures record the
// sum of what reached their auxiliary input in the last block.
#include <gtest/gtest.h>

#include "filter_harness.h"
#include "hosting/vst3_plugin.h"

using namespace filtertest;
using orvane::fixtures::StatsHandle;

namespace {

constexpr uint32_t kBlock = 480;

// An input source of the host whose audio the test pushes by hand.
class HostSource {
  public:
    explicit HostSource(const char* name) {
        registerTestInputTypes();
        source = tavlo_source_create("test_input", name, nullptr);
    }
    ~HostSource() { tavlo_source_release(source); }
    // One packet of constant left and right values.
    void push(float left, float right, uint32_t frames = kBlock) {
        std::vector<float> l(frames, left), r(frames, right);
        tavlo_audio_data packet = {};
        packet.data[0] = reinterpret_cast<uint8_t*>(l.data());
        packet.data[1] = reinterpret_cast<uint8_t*>(r.data());
        packet.frames = frames;
        packet.timestamp = clock;
        clock += uint64_t(frames) * 1000000000ull / 48000;
        tavlo_source_output_audio(source, &packet);
    }
    void jump(uint64_t ns) { clock += ns; }
    tavlo_source_t* source = nullptr;
    uint64_t clock = 1000000000ull;
};

tavlo_data_t* sidechainSettings(const char* fixture, const char* sidechain) {
    return makeSettings({{"vst3_plugin", fixtureId(fixture)},
                         {"vst3_path", fixtureBundle(fixture)},
                         {"sidechain_source", sidechain}});
}

// One block through the main path; returns what the effect's side-chain bus summed to.
double processBlock(Filter& filter, SignalSource& main, StatsHandle& stats) {
    vst3FilterAudio(filter.record, main.next(kBlock));
    return stats->lastAuxSum;
}

bool attached(Filter& filter) {
    std::lock_guard<std::mutex> lock(filter.record->sidechainSettingsMutex);
    return filter.record->sidechainSource != nullptr;
}

} // namespace

TEST(FilterSidechain, FeedsTheNamedSourceConvertedToTheBusWidth) {
    struct Case {
        const char* fixture;
        int64_t busChannels;
        double expectedSum; // for left 0.25, right 0.125 over one block
        bool resampled;
    };
    const double m = 0.7071067811865476; // the host resampler's stereo-to-mono weight
    for (Case c : {Case{"AuxStereo", 2, kBlock * (0.25 + 0.125), false},
                   Case{"AuxMono", 1, kBlock * (0.25 + 0.125) * m, true}}) {
        SCOPED_TRACE(c.fixture);
        HostSource music("Music");
        StatsHandle stats(orvane::fixtures::sharedObjectPath(fixtureDir(), c.fixture));
        Filter filter(sidechainSettings(c.fixture, "Music"));
        ASSERT_TRUE(filter.record->sidechainSupported);
        EXPECT_TRUE(filter.record->sidechainActive);
        EXPECT_FALSE(attached(filter)) << "the source is looked up on the video tick";

        vst3Tick(filter.record, 1.0f / 60);
        ASSERT_TRUE(attached(filter));
        EXPECT_EQ(bool(std::atomic_load(&filter.record->sidechainResampler)), c.resampled);

        SignalSource main(2, 5000000000ull, 48000);
        music.push(0.25f, 0.125f);
        EXPECT_NEAR(processBlock(filter, main, stats), c.expectedSum, 1e-3);
        EXPECT_EQ(stats->lastAuxChannels, c.busChannels);
        // Nothing arrived for the next block: the side-chain hears silence, the main path
        // does not wait.
        EXPECT_EQ(processBlock(filter, main, stats), 0.0);
        // A muted side-chain source still drives the effect.
        tavlo_source_set_muted(music.source, true);
        music.push(0.25f, 0.125f);
        EXPECT_NEAR(processBlock(filter, main, stats), c.expectedSum, 1e-3);
    }
}

TEST(FilterSidechain, SuspendedFilterDropsSidechainAudio) {
    HostSource music("Music");
    StatsHandle stats(orvane::fixtures::sharedObjectPath(fixtureDir(), "AuxStereo"));
    Filter filter(sidechainSettings("AuxStereo", "Music"));
    vst3Tick(filter.record, 0);
    ASSERT_TRUE(attached(filter));
    filter.record->state = FilterState::idle;
    music.push(0.5f, 0.5f);
    filter.record->state = FilterState::running;
    SignalSource main(2, 5000000000ull, 48000);
    EXPECT_EQ(processBlock(filter, main, stats), 0.0) << "the packet came while suspended";
}

TEST(FilterSidechain, GapOfMoreThanASecondDropsQueuedSidechainAudio) {
    HostSource music("Music");
    StatsHandle stats(orvane::fixtures::sharedObjectPath(fixtureDir(), "AuxStereo"));
    Filter filter(sidechainSettings("AuxStereo", "Music"));
    vst3Tick(filter.record, 0);
    music.push(0.5f, 0.5f);
    music.jump(2000000000ull);
    music.push(0.25f, 0.25f); // the stale block before the gap is gone
    SignalSource main(2, 5000000000ull, 48000);
    EXPECT_NEAR(processBlock(filter, main, stats), kBlock * 0.5, 1e-6);
}

TEST(FilterSidechain, QueueOfAFilterThatDoesNotRunStaysBoundedAndKeepsTheNewestAudio) {
    // A filter out of its chain (unchecked, or kept by the host's undo) gets no audio calls,
    // while its side-chain source goes on playing.
    HostSource music("Music");
    StatsHandle stats(orvane::fixtures::sharedObjectPath(fixtureDir(), "AuxStereo"));
    Filter filter(sidechainSettings("AuxStereo", "Music"));
    vst3Tick(filter.record, 0);
    ASSERT_TRUE(attached(filter));
    for (int packet = 0; packet < 500; ++packet) // five seconds
        music.push(packet < 499 ? 0.5f : 0.25f, packet < 499 ? 0.5f : 0.25f);
    // Back in a chain, the effect hears the newest eight blocks in order, the newest last.
    SignalSource main(2, 5000000000ull, 48000);
    double last = 0.0;
    for (int block = 0; block < 8; ++block)
        last = processBlock(filter, main, stats);
    EXPECT_NEAR(last, kBlock * 0.25 * 2, 1e-3);
}

TEST(FilterSidechain, ChangingTheSettingDetachesAndNoneGivesSilence) {
    HostSource music("Music");
    HostSource voice("Voice");
    StatsHandle stats(orvane::fixtures::sharedObjectPath(fixtureDir(), "AuxStereo"));
    Filter filter(sidechainSettings("AuxStereo", "Music"));
    vst3Tick(filter.record, 0);
    ASSERT_TRUE(attached(filter));

    // Re-applying the same source keeps it attached.
    filter.update();
    EXPECT_TRUE(attached(filter));

    tavlo_data_set_string(filter.settings, "sidechain_source", "none");
    filter.update();
    EXPECT_FALSE(attached(filter));
    EXPECT_TRUE(filter.record->sidechainActive) << "the side-chain runs on silence";
    music.push(0.5f, 0.5f); // no longer captured
    SignalSource main(2, 5000000000ull, 48000);
    EXPECT_EQ(processBlock(filter, main, stats), 0.0);

    tavlo_data_set_string(filter.settings, "sidechain_source", "Voice");
    filter.update();
    vst3Tick(filter.record, 0);
    EXPECT_TRUE(attached(filter));
    voice.push(0.125f, 0.125f);
    EXPECT_NEAR(processBlock(filter, main, stats), kBlock * 0.25, 1e-6);
}

TEST(FilterSidechain, MissingSourceIsLookedUpAgainEveryThreeSeconds) {
    StatsHandle stats(orvane::fixtures::sharedObjectPath(fixtureDir(), "AuxStereo"));
    Filter filter(sidechainSettings("AuxStereo", "Later"));
    vst3Tick(filter.record, 0); // not there yet
    EXPECT_FALSE(attached(filter));
    HostSource later("Later");
    vst3Tick(filter.record, 0);
    EXPECT_FALSE(attached(filter)) << "the next lookup waits three seconds";
    {
        std::lock_guard<std::mutex> lock(filter.record->sidechainSettingsMutex);
        filter.record->sidechainLastAttempt -= 3000000001ull; // as if three seconds passed
    }
    vst3Tick(filter.record, 0);
    EXPECT_TRUE(attached(filter));
}

TEST(FilterSidechain, UnloadingTheEffectDetachesAndEmptiesTheSetting) {
    HostSource music("Music");
    Filter filter(sidechainSettings("AuxStereo", "Music"));
    vst3Tick(filter.record, 0);
    ASSERT_TRUE(attached(filter));
    tavlo_data_set_string(filter.settings, "vst3_plugin", "");
    filter.update();
    EXPECT_FALSE(attached(filter));
    EXPECT_EQ(getString(filter.settings, "sidechain_source"), "");
    EXPECT_FALSE(filter.record->sidechainSupported);
}

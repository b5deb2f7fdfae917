// The audio path against the gain fixture as reference: every returned packet is the input
// packet it stands for, times the gain, in order, stamped 10 ms earlier, after exactly the lag
// that 10 ms blocks imply for the packet length.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "filter_harness.h"
#include "hosting/vst3_plugin.h"

using namespace filtertest;

namespace {

constexpr const char* kHalfGainState = "0000003f"; // the gain fixture's state for gain 0.5
constexpr uint64_t kStartNs = 5000000000ull;

tavlo_data_t* gainSettings() {
    return makeSettings({{"vst3_plugin", fixtureId("Gain")},
                         {"vst3_path", fixtureBundle("Gain")},
                         {"vst3_state", kHalfGainState}});
}

struct SentPacket {
    uint32_t frames;
    uint64_t timestamp;
    uint64_t firstSample;
};

// Feeds packets and checks each returned packet against the oldest packet not yet returned.
class PacketChecker {
  public:
    PacketChecker(Vst3AudioData* d, SignalSource& source, size_t channels, float gain)
        : record(d), signal(source), channelCount(channels), expectedGain(gain) {}

    // Returns whether the call gave a packet.
    bool feed(uint32_t frames) {
        const uint64_t first = signal.samplePosition();
        tavlo_audio_data* in = signal.next(frames);
        sent.push_back({frames, in->timestamp, first});
        tavlo_audio_data* out = vst3FilterAudio(record, in);
        if (!out)
            return false;
        EXPECT_NE(out, in);
        const SentPacket expected = sent.front();
        sent.pop_front();
        EXPECT_EQ(out->frames, expected.frames);
        EXPECT_EQ(out->timestamp, expected.timestamp - 10000000ull);
        for (size_t c = 0; c < channelCount; ++c) {
            const float* plane = reinterpret_cast<const float*>(out->data[c]);
            for (uint32_t i = 0; i < out->frames; ++i) {
                const float want = expectedGain * SignalSource::sample(c, expected.firstSample + i);
                if (plane[i] != want) {
                    ADD_FAILURE() << "channel " << c << " frame " << i << ": " << plane[i]
                                  << " != " << want;
                    return true;
                }
            }
        }
        return true;
    }
    size_t pending() const { return sent.size(); }
    void forget() { sent.clear(); }

  private:
    Vst3AudioData* record;
    SignalSource& signal;
    size_t channelCount;
    float expectedGain;
    std::deque<SentPacket> sent;
};

struct LagCase {
    uint32_t rate;
    uint32_t packetFrames;
    size_t lagPackets; // returned packets trail the input by this many
};

class GainPathTest : public testing::TestWithParam<LagCase> {};

} // namespace

TEST_P(GainPathTest, ReturnsEveryPacketScaledInOrderAfterTheBlockLag) {
    const LagCase c = GetParam();
    Filter filter(gainSettings(), c.rate);
    ASSERT_TRUE(std::atomic_load(&filter.record->plugin)) << "gain fixture did not load";
    ASSERT_TRUE(filter.record->isRunning());

    SignalSource signal(2, kStartNs, c.rate);
    PacketChecker checker(filter.record, signal, 2, 0.5f);
    size_t nulls = 0;
    for (int i = 0; i < 200; ++i)
        nulls += !checker.feed(c.packetFrames);
    EXPECT_EQ(nulls, c.lagPackets);
    EXPECT_EQ(checker.pending(), c.lagPackets);
}

INSTANTIATE_TEST_SUITE_P(PacketLengths, GainPathTest,
                         testing::Values(LagCase{48000, 480, 0}, LagCase{48000, 1024, 1},
                                         LagCase{48000, 441, 2}, LagCase{44100, 441, 0},
                                         LagCase{44100, 1024, 1}),
                         [](const testing::TestParamInfo<LagCase>& paramInfo) {
                             return std::to_string(paramInfo.param.rate) + "Hz_" +
                                    std::to_string(paramInfo.param.packetFrames) + "frames";
                         });

TEST(FilterAudioPath, BlocksTheEffectSkipsPassThroughDryInStep) {
    // While an effect is kept out of process() (stopped, or in a latency restart) its blocks
    // carry the dry input, with the same timing as the processed blocks around them.
    Filter filter(gainSettings());
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&filter.record->plugin);
    ASSERT_TRUE(plugin);
    SignalSource signal(2, kStartNs, 48000);
    PacketChecker processed(filter.record, signal, 2, 0.5f);
    PacketChecker dry(filter.record, signal, 2, 1.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(processed.feed(480));
    plugin->stopProcessing();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(dry.feed(480));
    plugin->startProcessing();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(processed.feed(480));
}

TEST(FilterAudioPath, TimestampJumpOfMoreThanASecondDropsTheBuffers) {
    for (int64_t jump : {int64_t(2000000000), int64_t(-2000000000)}) {
        SCOPED_TRACE(jump);
        Filter filter(gainSettings());
        SignalSource signal(2, kStartNs, 48000);
        PacketChecker checker(filter.record, signal, 2, 0.5f);
        for (int i = 0; i < 5; ++i)
            checker.feed(1024);
        ASSERT_EQ(checker.pending(), 1u);

        // Everything buffered before the jump is gone: the first packet after it starts the
        // output again, one packet behind.
        signal.jump(jump);
        checker.forget();
        EXPECT_FALSE(checker.feed(1024));
        EXPECT_TRUE(checker.feed(1024));
        EXPECT_EQ(checker.pending(), 1u);

        // A jump with packets of whole blocks comes back at once.
        signal.jump(jump);
        checker.forget();
        EXPECT_TRUE(checker.feed(960));
    }
}

TEST(FilterAudioPath, JumpOfExactlyOneSecondKeepsTheBuffers) {
    Filter filter(gainSettings());
    SignalSource signal(2, kStartNs, 48000);
    PacketChecker checker(filter.record, signal, 2, 0.5f);
    checker.feed(1024);
    signal.jump(1000000000 - 1024 * 1000000000ll / 48000);
    EXPECT_TRUE(checker.feed(1024)); // the first packet comes out as usual
}

TEST(FilterAudioPath, SuspendedOrWithoutEffectPassesPacketsThroughUnchanged) {
    Filter filter(gainSettings());
    SignalSource signal(2, kStartNs, 48000);
    filter.record->state = FilterState::idle;
    for (int i = 0; i < 3; ++i) {
        tavlo_audio_data* in = signal.next(1024);
        const uint64_t stamp = in->timestamp;
        const float first = reinterpret_cast<float*>(in->data[1])[7];
        EXPECT_EQ(vst3FilterAudio(filter.record, in), in);
        EXPECT_EQ(in->timestamp, stamp);
        EXPECT_EQ(reinterpret_cast<float*>(in->data[1])[7], first);
    }
    EXPECT_EQ(filter.record->lastTimestamp, 0u) << "pass-through must not touch the clock";

    Filter empty(makeSettings({}));
    tavlo_audio_data* in = signal.next(441);
    EXPECT_EQ(vst3FilterAudio(empty.record, in), in);
}

TEST(FilterAudioPath, ResumingAfterSuspensionReturnsTheBufferedAudioFirst) {
    Filter filter(gainSettings());
    SignalSource signal(2, kStartNs, 48000);
    PacketChecker checker(filter.record, signal, 2, 0.5f);
    for (int i = 0; i < 3; ++i)
        checker.feed(1024);
    filter.record->state = FilterState::idle;
    tavlo_audio_data* in = signal.next(1024); // passes through, not buffered
    EXPECT_EQ(vst3FilterAudio(filter.record, in), in);
    filter.record->state = FilterState::running;
    // The packet still pending from before the pause is returned next; the paused packet was
    // never queued.
    EXPECT_TRUE(checker.feed(1024));
}

TEST(FilterAudioPath, ChannelsTheEffectDoesNotOutputPassDryButDelayedWithTheRest) {
    // A 5.1 host; the effect processes two channels and keeps its main output stereo.
    Filter filter(makeSettings({{"vst3_plugin", fixtureId("StereoOutputOnly")},
                                {"vst3_path", fixtureBundle("StereoOutputOnly")},
                                {"vst3_state", "0000003f"}}),
                  48000, TAVLO_SPEAKERS_5POINT1);
    ASSERT_TRUE(std::atomic_load(&filter.record->plugin));
    ASSERT_EQ(std::atomic_load(&filter.record->plugin)->mainOutputBufferChannels(), 2);

    SignalSource signal(6, kStartNs, 48000);
    std::deque<uint64_t> firstSamples;
    size_t returned = 0;
    for (int i = 0; i < 20; ++i) {
        firstSamples.push_back(signal.samplePosition());
        tavlo_audio_data* out = vst3FilterAudio(filter.record, signal.next(1024));
        if (!out)
            continue;
        const uint64_t first = firstSamples.front();
        firstSamples.pop_front();
        for (size_t c = 0; c < 6; ++c) {
            const float gain = c < 2 ? 0.5f : 1.0f; // processed, or dry
            const float* plane = reinterpret_cast<const float*>(out->data[c]);
            for (uint32_t f = 0; f < out->frames; ++f)
                ASSERT_EQ(plane[f], gain * SignalSource::sample(c, first + f))
                    << "channel " << c << " frame " << f;
        }
        ++returned;
    }
    EXPECT_EQ(returned, 19u) << "all six channels trail by the same one packet";
}

TEST(FilterAudioPath, BlocksCarryTheClockOfTheirCallAndItNeverGoesBack) {
    // Packets far faster than real time, three or four blocks per call: each block's system
    // time is the clock as it was during its call, never ahead of it and never going back.
    orvane::fixtures::StatsHandle gain(orvane::fixtures::sharedObjectPath(fixtureDir(), "Gain"));
    ASSERT_TRUE(gain.valid());
    Filter filter(gainSettings());
    ASSERT_TRUE(std::atomic_load(&filter.record->plugin));
    SignalSource signal(2, kStartNs, 48000);
    for (int i = 0; i < 50; ++i) {
        const int64_t calls = gain->processCalls;
        const int64_t before = int64_t(tavlo_time_ns());
        vst3FilterAudio(filter.record, signal.next(1500));
        const int64_t after = int64_t(tavlo_time_ns());
        ASSERT_GE(gain->processCalls - calls, 3);
        EXPECT_GE(gain->lastSystemTime, before);
        EXPECT_LE(gain->lastSystemTime, after);
    }
    EXPECT_EQ(gain->systemTimeBackwards, 0);
}

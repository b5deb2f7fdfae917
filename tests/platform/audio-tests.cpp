// Output description, the resampler's layout and rate conversions, and the float array.
#include <tavlo/audio.h>
#include <tavlo/base.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

// This is 1/sqrt(2), about -3 dB. A mono sample of 0.5 gives about 0.354 on each stereo side;
// stereo samples of 0.25 and 0.5 give 0.75 * 0.7071, about 0.530, in mono.
constexpr float kHalfPower = 0.70710678f; // libswresample's mix level between mono and stereo

// A planar test signal in which channels and frames can be told apart: channel c starts at start *
// (c + 1) and rises by 0.001 per frame. With start 0.25, frame 100 of the second channel is 0.5 +
// 0.1 = 0.6.
struct Planes {
    Planes(size_t channels, size_t frames, float start)
        : samples(channels, std::vector<float>(frames)) {
        for (size_t c = 0; c < channels; ++c)
            for (size_t f = 0; f < frames; ++f)
                samples[c][f] = start * float(c + 1) + 0.001f * float(f);
        // The pointers refer to the buffers in samples, so these must not be resized afterwards,
        // and a copy of the struct would still point into the original. Entries past the last
        // channel stay null.
        for (size_t c = 0; c < channels; ++c)
            pointers[c] = reinterpret_cast<const uint8_t*>(samples[c].data());
    }
    std::vector<std::vector<float>> samples;
    const uint8_t* pointers[TAVLO_MAX_AUDIO_PLANES] = {};
};

// The destination comes first, then the source. Layouts are plain ints so that a test can pass
// numbers without a named constant, such as 7 or 9. The result is null for a refused layout;
// otherwise the caller destroys it.
tavlo_resampler_t* makeResampler(uint32_t dstRate, int dstLayout, uint32_t srcRate, int srcLayout) {
    tavlo_resample_info dst{dstRate, TAVLO_AUDIO_FORMAT_FLOAT_PLANAR,
                            tavlo_speaker_layout(dstLayout)};
    tavlo_resample_info src{srcRate, TAVLO_AUDIO_FORMAT_FLOAT_PLANAR,
                            tavlo_speaker_layout(srcLayout)};
    return tavlo_resampler_create(&dst, &src);
}

// Valid only because makeResampler asks for planar float output, with one buffer per channel.
const float* plane(uint8_t* const output[], size_t c) {
    return reinterpret_cast<const float*>(output[c]);
}

TEST(Resampler, MonoToStereoCopiesAtHalfPower) {
    tavlo_resampler_t* resampler =
        makeResampler(48000, TAVLO_SPEAKERS_STEREO, 48000, TAVLO_SPEAKERS_MONO);
    ASSERT_NE(resampler, nullptr);
    Planes in(1, 480, 0.5f);
    uint8_t* out[TAVLO_MAX_AUDIO_PLANES] = {};
    uint32_t frames = 0;
    // Starts at 1, so a call that never writes the delay fails the check for 0 below.
    uint64_t delay = 1;
    ASSERT_TRUE(tavlo_resampler_resample(resampler, out, &frames, &delay, in.pointers, 480));
    ASSERT_EQ(frames, 480u);
    EXPECT_EQ(delay, 0u);
    // The first frame, one in between and the last, so a shift or a cut-off end would show.
    for (size_t f : {0u, 100u, 479u}) {
        EXPECT_NEAR(plane(out, 0)[f], in.samples[0][f] * kHalfPower, 1e-5);
        EXPECT_NEAR(plane(out, 1)[f], in.samples[0][f] * kHalfPower, 1e-5);
    }
    tavlo_resampler_destroy(resampler);
}

TEST(Resampler, StereoToMonoSumsAtHalfPower) {
    tavlo_resampler_t* resampler =
        makeResampler(48000, TAVLO_SPEAKERS_MONO, 48000, TAVLO_SPEAKERS_STEREO);
    ASSERT_NE(resampler, nullptr);
    Planes in(2, 480, 0.25f);
    uint8_t* out[TAVLO_MAX_AUDIO_PLANES] = {};
    uint32_t frames = 0;
    // The delay may be left out by passing null.
    ASSERT_TRUE(tavlo_resampler_resample(resampler, out, &frames, nullptr, in.pointers, 480));
    ASSERT_EQ(frames, 480u);
    for (size_t f : {0u, 240u, 479u})
        EXPECT_NEAR(plane(out, 0)[f], (in.samples[0][f] + in.samples[1][f]) * kHalfPower, 1e-5);
    tavlo_resampler_destroy(resampler);
}

// Same-rate layout conversions hand back exactly what went in, packet after packet.
TEST(Resampler, EveryLayoutConvertsToStereoWithoutDelay) {
    // The element type is spelled out because the list mixes named layouts with a bare 7.
    for (int layout : std::initializer_list<int>{TAVLO_SPEAKERS_MONO, TAVLO_SPEAKERS_STEREO,
                                                 TAVLO_SPEAKERS_2POINT1, TAVLO_SPEAKERS_4POINT0,
                                                 TAVLO_SPEAKERS_4POINT1, TAVLO_SPEAKERS_5POINT1, 7,
                                                 TAVLO_SPEAKERS_7POINT1}) {
        SCOPED_TRACE(layout);
        tavlo_resampler_t* resampler = makeResampler(48000, TAVLO_SPEAKERS_STEREO, 48000, layout);
        ASSERT_NE(resampler, nullptr);
        Planes in(tavlo_speaker_layout_channels(tavlo_speaker_layout(layout)), 480, 0.1f);
        // Several packets go through one resampler, so frames held back from one packet to the
        // next would show up as a wrong count.
        for (int packet = 0; packet < 3; ++packet) {
            uint8_t* out[TAVLO_MAX_AUDIO_PLANES] = {};
            uint32_t frames = 0;
            ASSERT_TRUE(
                tavlo_resampler_resample(resampler, out, &frames, nullptr, in.pointers, 480));
            ASSERT_EQ(frames, 480u);
            for (size_t c = 0; c < 2; ++c) {
                // The input rises from 0.1 or more, so the last frame is far from zero in each
                // channel, and a zero here would mean the mix lost the signal.
                EXPECT_TRUE(std::isfinite(plane(out, c)[479]));
                EXPECT_NE(plane(out, c)[479], 0.0f);
            }
        }
        tavlo_resampler_destroy(resampler);
    }
}

TEST(Resampler, FivePointOneDownmixKeepsLeftAndRightApart) {
    tavlo_resampler_t* resampler =
        makeResampler(48000, TAVLO_SPEAKERS_STEREO, 48000, TAVLO_SPEAKERS_5POINT1);
    ASSERT_NE(resampler, nullptr);
    // Everything but the first channel is silent, so whatever appears on the right can only have
    // leaked from the left.
    std::vector<std::vector<float>> samples(6, std::vector<float>(64, 0.0f));
    samples[0].assign(64, 0.5f); // left only
    const uint8_t* in[TAVLO_MAX_AUDIO_PLANES] = {};
    for (size_t c = 0; c < 6; ++c)
        in[c] = reinterpret_cast<const uint8_t*>(samples[c].data());
    uint8_t* out[TAVLO_MAX_AUDIO_PLANES] = {};
    uint32_t frames = 0;
    ASSERT_TRUE(tavlo_resampler_resample(resampler, out, &frames, nullptr, in, 64));
    ASSERT_EQ(frames, 64u);
    // The left side has only a lower bound, which leaves room for the mix to scale it down from
    // 0.5; the right side must be exactly zero.
    EXPECT_GT(plane(out, 0)[10], 0.1f);
    EXPECT_EQ(plane(out, 1)[10], 0.0f);
    tavlo_resampler_destroy(resampler);
}

TEST(Resampler, RateConversionReportsItsDelay) {
    tavlo_resampler_t* resampler =
        makeResampler(44100, TAVLO_SPEAKERS_STEREO, 48000, TAVLO_SPEAKERS_STEREO);
    ASSERT_NE(resampler, nullptr);
    Planes in(2, 480, 0.1f);
    uint64_t total = 0, delay = 0;
    // 100 packets of 480 frames are 48000 frames, one second at the source rate. One packet gives
    // 480 * 44100 / 48000 = 441 frames on average, so only the sum is checked.
    for (int packet = 0; packet < 100; ++packet) {
        uint8_t* out[TAVLO_MAX_AUDIO_PLANES] = {};
        uint32_t frames = 0;
        ASSERT_TRUE(tavlo_resampler_resample(resampler, out, &frames, &delay, in.pointers, 480));
        total += frames;
    }
    // One second of input gives one second of output, less what the filter still holds.
    EXPECT_NEAR(double(total), 44100.0, 100.0);
    // Each call overwrites the delay, so this is the value after the last packet.
    EXPECT_GT(delay, 0u);
    EXPECT_LT(delay, 5000000u);
    tavlo_resampler_destroy(resampler);
}

// Tries a bad layout once as the source and once as the destination; neither may give a resampler.
TEST(Resampler, UnknownLayoutIsRefused) {
    EXPECT_EQ(makeResampler(48000, TAVLO_SPEAKERS_STEREO, 48000, TAVLO_SPEAKERS_UNKNOWN), nullptr);
    EXPECT_EQ(makeResampler(48000, 9, 48000, TAVLO_SPEAKERS_STEREO), nullptr);
}

TEST(AudioOutput, ResetSetsRateAndLayout) {
    ASSERT_TRUE(tavlo_reset_audio(44100, TAVLO_SPEAKERS_5POINT1));
    tavlo_audio_t* audio = tavlo_get_audio();
    EXPECT_EQ(tavlo_audio_output_sample_rate(audio), 44100u);
    EXPECT_EQ(tavlo_audio_output_channels(audio), 6u);
    EXPECT_EQ(tavlo_audio_output_info(audio)->speakers, TAVLO_SPEAKERS_5POINT1);
    EXPECT_EQ(tavlo_audio_output_info(audio)->format, TAVLO_AUDIO_FORMAT_FLOAT_PLANAR);
    // A refused reset must leave the running output alone, hence still six channels on the next
    // line.
    EXPECT_FALSE(tavlo_reset_audio(48000, TAVLO_SPEAKERS_UNKNOWN));
    EXPECT_EQ(tavlo_audio_output_channels(audio), 6u);
    // The audio output is shared by the whole process, so the test leaves it at 48000 Hz stereo
    // and not at 5.1.
    ASSERT_TRUE(tavlo_reset_audio(48000, TAVLO_SPEAKERS_STEREO));
    // The argument is a channel count, not a layout number: seven channels match no layout, eight
    // match 7.1.
    EXPECT_EQ(tavlo_speaker_layout_for_channels(7), TAVLO_SPEAKERS_UNKNOWN);
    EXPECT_EQ(tavlo_speaker_layout_for_channels(8), TAVLO_SPEAKERS_7POINT1);
}

// When the capacity is too small, it becomes the larger of twice the old one and the requested
// size: 10 to 11 gives max(20, 11) = 20, and 20 to 100 gives max(40, 100) = 100. Shrinking to 5
// keeps the capacity of 20.
TEST(FloatArray, GrowsToDoubleOrRequestedAndZeroesNewElements) {
    tavlo_float_array array;
    tavlo_float_array_init(&array);
    struct Step {
        size_t resize;
        size_t num;
        size_t capacity;
    };
    for (const Step& step : {Step{10, 10, 10}, Step{11, 11, 20}, Step{5, 5, 20}, Step{15, 15, 20},
                             Step{100, 100, 100}}) {
        // Only elements from the old count on are new. Going from 5 to 15 brings back 5 to 14, of
        // which 5 to 10 held 1.0 before the shrink; on a shrink the loop does not run.
        size_t before = array.num;
        tavlo_float_array_resize(&array, step.resize);
        EXPECT_EQ(array.num, step.num);
        EXPECT_EQ(array.capacity, step.capacity);
        for (size_t i = before; i < array.num; ++i)
            EXPECT_EQ(array.array[i], 0.0f) << "after resize to " << step.resize;
        for (size_t i = 0; i < array.num; ++i)
            array.array[i] = 1.0f; // what a shrink cut off must come back as zeros
    }
    tavlo_float_array_free(&array);
}

} // namespace

// AudioTap against the plain per-sample definition: peak, RMS, the count of samples that are
// not finite (left out of the levels), and the plot's envelope bucket by bucket, for packets
// that do not line up with the buckets or the lanes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "audio_tap.h"

namespace {
// Feeds the same noise to AudioTap in packets and to reference() as whole planes, then compares
// the two results. Expected carries raw sums and counts, from which the test works out the RMS
// itself. Both channels share one envelope, so a bucket's low and high span the finite samples of
// either channel that fall into it.
struct Expected {
    double peak = 0.0, sum = 0.0;
    size_t samples = 0, nonFinite = 0;
    std::vector<float> low, high;
    std::vector<bool> touched;
};

Expected reference(const std::vector<std::vector<float>>& planes, size_t expectedFrames,
                   size_t buckets) {
    Expected e;
    e.low.assign(buckets, 0.0f);
    e.high.assign(buckets, 0.0f);
    e.touched.assign(buckets, false);
    for (const auto& plane : planes)
        for (size_t f = 0; f < plane.size(); ++f) {
            const float v = plane[f];
            // Counted before the finite check, so the RMS divides by non-finite samples too: 2 x
            // 5000 frames with 3 odd values still divide by 10000.
            ++e.samples;
            if (!std::isfinite(v)) {
                ++e.nonFinite;
                continue;
            }
            e.peak = std::max(e.peak, double(std::fabs(v)));
            e.sum += double(v) * double(v);
            // Frames past the expected length land in the last bucket: with 10000 expected and
            // 4096 buckets, frame 10000 gives 4096 and is held at 4095.
            const size_t b = std::min(buckets - 1, f * buckets / expectedFrames);
            // The first finite value replaces the 0 placeholder; otherwise a bucket of only
            // positive values would report a low of 0.
            e.low[b] = e.touched[b] ? std::min(e.low[b], v) : v;
            e.high[b] = e.touched[b] ? std::max(e.high[b], v) : v;
            e.touched[b] = true;
        }
    return e;
}

std::vector<std::vector<float>> noise(size_t channels, size_t frames) {
    std::vector<std::vector<float>> planes(channels, std::vector<float>(frames));
    uint32_t state = 7;
    for (auto& plane : planes)
        for (float& sample : plane) {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly and the result lies in [-1, 1), so the 4.0
            // placed by one case is sure to be the peak.
            sample = float(state >> 8) / float(1u << 23) - 1.0f;
        }
    return planes;
}
} // namespace

TEST(AudioTap, MatchesThePerSampleDefinition) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        size_t frames, packet, expectedFrames;
        std::vector<std::pair<size_t, float>> oddSamples; // frame, value in channel 0
    };
    const Case cases[] = {
        {"packets across buckets and lanes", 10007, 333, 10007, {}},
        {"fewer frames than buckets", 900, 7, 900, {}},
        {"longer than expected", 12000, 1024, 10000, {}},
        {"non-finite samples", 5000, 256, 5000, {{3, nan}, {4000, inf}, {4001, -inf}}},
        {"loud sample beside a NaN", 64, 64, 64, {{10, nan}, {11, 4.0f}}},
        {"no envelope", 3000, 100, 0, {{5, nan}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto planes = noise(2, c.frames);
        for (const auto& [frame, value] : c.oddSamples)
            planes[0][frame] = value;
        AudioTap tap(48000, c.expectedFrames);
        for (size_t start = 0; start < c.frames; start += c.packet) {
            const size_t count = std::min(c.packet, c.frames - start);
            const float* pointers[2] = {planes[0].data() + start, planes[1].data() + start};
            tap.add(pointers, 2, count);
        }
        const size_t buckets = std::min<size_t>(c.expectedFrames, 4096);
        // With no expected frames, reference() would divide by zero and buckets - 1 would wrap.
        // The single dummy bucket used instead is not compared, because the loop below then runs
        // zero times.
        const Expected e = reference(planes, c.expectedFrames ? c.expectedFrames : 1,
                                     std::max<size_t>(buckets, 1));
        EXPECT_EQ(tap.frames(), c.frames);
        EXPECT_EQ(tap.nonFiniteSamples(), e.nonFinite);
        EXPECT_DOUBLE_EQ(tap.levels().peak, e.peak);
        // Float sums over short pieces: a relative error far below the 0.1 dB shown.
        const double rms = std::sqrt(e.sum / double(e.samples));
        EXPECT_NEAR(tap.levels().rms, rms, rms * 1e-6);
        const PlanarAudio envelope = tap.envelope();
        // Low and high alternate in channel 0, which must exist, though empty, even when there is
        // no envelope.
        ASSERT_EQ(envelope.channels.at(0).size(), 2 * buckets);
        for (size_t b = 0; b < buckets; ++b) {
            ASSERT_EQ(envelope.channels[0][2 * b], e.low[b]) << "bucket " << b;
            ASSERT_EQ(envelope.channels[0][2 * b + 1], e.high[b]) << "bucket " << b;
        }
    }
}

#include "audio_tap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Two vectors of four lanes each keep eight sums and peaks in registers, independent of each
// other, so that the loop runs at the speed of loading the samples (written with the
// compilers' vector types: the same code as arrays of lanes was kept in memory and ran a third
// as fast). The order of additions changes from sample order to lane order, well within what
// an RMS shows. Squares are summed in float over short pieces (a piece's rounding is far below
// the 0.1 dB the summary prints) and the pieces in double, so long streams lose nothing.
using Lanes = float __attribute__((vector_size(16)));
using LaneBits = int32_t __attribute__((vector_size(16)));
constexpr size_t laneCount = 4;
constexpr size_t step = 2 * laneCount;
constexpr size_t pieceFrames = 1024;

Lanes loadLanes(const float* samples) {
    Lanes lanes;
    std::memcpy(&lanes, samples, sizeof lanes);
    return lanes;
}

Lanes magnitudeOf(Lanes values) {
    LaneBits bits;
    std::memcpy(&bits, &values, sizeof bits);
    bits &= 0x7fffffff;
    std::memcpy(&values, &bits, sizeof values);
    return values;
}

Lanes maxOf(Lanes a, Lanes b) {
    return a < b ? b : a;
}

float largestLane(Lanes lanes) {
    float largest = 0.0f;
    for (size_t l = 0; l < laneCount; ++l)
        largest = std::max(largest, lanes[l]);
    return largest;
}

float sumOfLanes(Lanes lanes) {
    float sum = 0.0f;
    for (size_t l = 0; l < laneCount; ++l)
        sum += lanes[l];
    return sum;
}

Lanes minOf(Lanes a, Lanes b) {
    return a < b ? a : b;
}

// Lowers low and raises high to take in a run of finite samples.
void widenRange(const float* samples, size_t count, float& low, float& high) {
    size_t i = 0;
    if (count >= step) {
        Lanes lowA = loadLanes(samples), lowB = loadLanes(samples + laneCount);
        Lanes highA = lowA, highB = lowB;
        for (i = step; i + step <= count; i += step) {
            const Lanes a = loadLanes(samples + i);
            const Lanes b = loadLanes(samples + i + laneCount);
            lowA = minOf(lowA, a);
            lowB = minOf(lowB, b);
            highA = maxOf(highA, a);
            highB = maxOf(highB, b);
        }
        const Lanes lows = minOf(lowA, lowB), highs = maxOf(highA, highB);
        for (size_t l = 0; l < laneCount; ++l) {
            low = std::min(low, lows[l]);
            high = std::max(high, highs[l]);
        }
    }
    for (; i < count; ++i) {
        low = std::min(low, samples[i]);
        high = std::max(high, samples[i]);
    }
}

struct RunLevels {
    float peak = 0.0f;
    double sumOfSquares = 0.0;
};

// Peak and sum of squares of a run assumed finite: no branch per sample. A run that holds a
// NaN or an infinity shows it in its sum (NaN or infinite), and so does a sum that overflowed
// float, which only samples far beyond full scale can make: those runs are counted again.
RunLevels levelsOf(const float* samples, size_t count) {
    Lanes peakA{}, peakB{};
    RunLevels levels;
    size_t i = 0;
    while (i + step <= count) {
        Lanes sumA{}, sumB{};
        const size_t end = std::min(count - (count - i) % step, i + pieceFrames);
        for (; i < end; i += step) {
            const Lanes a = loadLanes(samples + i);
            const Lanes b = loadLanes(samples + i + laneCount);
            peakA = maxOf(peakA, magnitudeOf(a));
            peakB = maxOf(peakB, magnitudeOf(b));
            sumA += a * a;
            sumB += b * b;
        }
        levels.sumOfSquares += double(sumOfLanes(sumA + sumB));
    }
    float peak = largestLane(maxOf(peakA, peakB));
    for (; i < count; ++i) {
        peak = std::max(peak, std::fabs(samples[i]));
        levels.sumOfSquares += double(samples[i]) * double(samples[i]);
    }
    levels.peak = peak;
    return levels;
}
} // namespace

AudioTap::AudioTap(uint32_t sampleRate, size_t expectedFrames)
    : sampleRate_(sampleRate), expectedFrames_(expectedFrames),
      buckets_(std::min(expectedFrames, maxBuckets)) {
    low_.assign(buckets_, 0.0f);
    high_.assign(buckets_, 0.0f);
    touched_.assign(buckets_, false);
}

void AudioTap::addRunSlowly(const float* samples, size_t count) {
    for (size_t f = 0; f < count; ++f) {
        const double value = samples[f];
        if (!std::isfinite(value)) {
            ++nonFinite_;
            continue;
        }
        peak_ = std::max(peak_, std::fabs(value));
        sumOfSquares_ += value * value;
    }
}

void AudioTap::addToEnvelope(const float* samples, size_t frames, bool allFinite) {
    size_t f = 0;
    while (f < frames) {
        // One bucket's share of this packet at a time.
        // Frame g falls in bucket g * buckets / expected; bucket b + 1 starts at the first
        // frame past b, ceil((b + 1) * expected / buckets).
        const size_t bucket = std::min(buckets_ - 1, (frames_ + f) * buckets_ / expectedFrames_);
        size_t end = frames;
        if (bucket + 1 < buckets_) {
            const size_t next = ((bucket + 1) * expectedFrames_ + buckets_ - 1) / buckets_;
            end = std::min(frames, next - frames_);
        }
        float low = low_[bucket], high = high_[bucket];
        bool touched = touched_[bucket];
        if (allFinite && f < end) {
            // No branch per sample: the bucket's first sample seeds it if nothing did.
            if (!touched) {
                low = high = samples[f];
                touched = true;
            }
            widenRange(samples + f, end - f, low, high);
            f = end;
        }
        for (; f < end; ++f) {
            const float sample = samples[f];
            if (!std::isfinite(sample))
                continue;
            low = touched ? std::min(low, sample) : sample;
            high = touched ? std::max(high, sample) : sample;
            touched = true;
        }
        low_[bucket] = low;
        high_[bucket] = high;
        touched_[bucket] = touched;
    }
}

void AudioTap::add(const float* const* planes, size_t channels, size_t frames) {
    for (size_t c = 0; c < channels; ++c) {
        const float* samples = planes[c];
        if (!samples)
            continue;
        const RunLevels run = levelsOf(samples, frames);
        const bool allFinite = std::isfinite(run.sumOfSquares);
        if (allFinite) {
            peak_ = std::max(peak_, double(run.peak));
            sumOfSquares_ += run.sumOfSquares;
        } else {
            addRunSlowly(samples, frames); // counts what is not finite, leaves it out
        }
        if (expectedFrames_ > 0)
            addToEnvelope(samples, frames, allFinite);
    }
    samples_ += channels * frames;
    frames_ += frames;
}

AudioLevels AudioTap::levels() const {
    AudioLevels levels;
    levels.peak = peak_;
    levels.rms = samples_ ? std::sqrt(sumOfSquares_ / double(samples_)) : 0.0;
    return levels;
}

PlanarAudio AudioTap::envelope() const {
    PlanarAudio audio;
    audio.sampleRate = sampleRate_;
    audio.channels.assign(1, {});
    for (size_t b = 0; b < low_.size(); ++b) {
        audio.channels[0].push_back(low_[b]);
        audio.channels[0].push_back(high_[b]);
    }
    return audio;
}

#include "audio_tap.h"

#include <algorithm>
#include <cmath>

namespace {
// Independent lanes let the compiler keep several sums in flight and put them in one vector
// register; the order of additions changes from sample order to lane order, well within what
// an RMS shows. Squares are summed in float over short pieces (a piece's rounding is far below
// the 0.1 dB the summary prints) and the pieces in double, so long streams lose nothing.
constexpr size_t lanes = 8;
constexpr size_t pieceFrames = 1024;

struct RunLevels {
    float peak = 0.0f;
    double sumOfSquares = 0.0;
};

// Peak and sum of squares of a run assumed finite: no branch per sample. A run that holds a
// NaN or an infinity shows it in its sum (NaN or infinite), and so does a sum that overflowed
// float, which only samples far beyond full scale can make: those runs are counted again.
RunLevels levelsOf(const float* samples, size_t count) {
    float peaks[lanes] = {};
    RunLevels levels;
    size_t i = 0;
    while (i + lanes <= count) {
        float sums[lanes] = {};
        const size_t end = std::min(count - (count - i) % lanes, i + pieceFrames);
        for (; i < end; i += lanes) {
            for (size_t l = 0; l < lanes; ++l) {
                const float value = samples[i + l];
                const float magnitude = std::fabs(value);
                peaks[l] = peaks[l] < magnitude ? magnitude : peaks[l];
                sums[l] += value * value;
            }
        }
        float piece = 0.0f;
        for (size_t l = 0; l < lanes; ++l)
            piece += sums[l];
        levels.sumOfSquares += double(piece);
    }
    for (; i < count; ++i) {
        peaks[0] = std::max(peaks[0], std::fabs(samples[i]));
        levels.sumOfSquares += double(samples[i]) * double(samples[i]);
    }
    for (size_t l = 0; l < lanes; ++l)
        levels.peak = std::max(levels.peak, peaks[l]);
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
            for (; f < end; ++f) {
                const float sample = samples[f];
                low = sample < low ? sample : low;
                high = sample > high ? sample : high;
            }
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

/*
 * Measures audio as it passes by: each add() updates the peak, the sum of squares and a low/high
 * pair per time bucket, without storing the samples. levels() and envelope() derive their results
 * from these running values. With zero expected frames there are no buckets, yet levels are still
 * measured.
 */
#include "audio_tap.h"

#include <algorithm>
#include <cmath>

AudioTap::AudioTap(uint32_t sampleRate, size_t expectedFrames)
    : sampleRate_(sampleRate), expectedFrames_(expectedFrames),
      buckets_(std::min(expectedFrames, maxBuckets)) {
    low_.assign(buckets_, 0.0f);
    high_.assign(buckets_, 0.0f);
    touched_.assign(buckets_, false);
}

void AudioTap::add(const float* const* planes, size_t channels, size_t frames) {
    for (size_t c = 0; c < channels; ++c) {
        const float* samples = planes[c];
        if (!samples)
            continue;
        for (size_t f = 0; f < frames; ++f) {
            const double value = samples[f];
            if (!std::isfinite(value)) {
                ++nonFinite_;
                continue;
            }
            peak_ = std::max(peak_, std::fabs(value));
            sumOfSquares_ += value * value;
            if (expectedFrames_ > 0) {
                // With 1000 expected frames and 100 buckets, frame 250 falls into bucket 25;
                // frames past the expected end go into the last one.
                size_t bucket = std::min(buckets_ - 1,
                                         size_t(double(frames_ + f) * buckets_ / expectedFrames_));
                float sample = float(value);
                // The first sample sets both bounds, otherwise the initial 0 would widen a bucket
                // spanning 0.2 to 0.5.
                if (!touched_[bucket]) {
                    low_[bucket] = high_[bucket] = sample;
                    touched_[bucket] = true;
                } else {
                    low_[bucket] = std::min(low_[bucket], sample);
                    high_[bucket] = std::max(high_[bucket], sample);
                }
            }
        }
    }
    // Null channels and non-finite samples are counted too, so they weigh on the rms as zeros.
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

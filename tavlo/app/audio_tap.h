#pragma once
// What the render keeps of a stream of audio as it passes, in constant memory: the levels for
// the summary, the count of samples that are not finite, and a min/max envelope for the plot.
// One thread feeds it; read it after that thread has finished.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "level_meter.h"
#include "planar_audio.h"

class AudioTap {
  public:
    // expectedFrames spreads the envelope's buckets over the stream; 0 keeps no envelope.
    AudioTap(uint32_t sampleRate, size_t expectedFrames);

    // The one feeding thread (the audio thread during a render): no allocation, no lock.
    void add(const float* const* planes, size_t channels, size_t frames);

    size_t frames() const { return frames_; }
    double seconds() const { return sampleRate_ ? double(frames_) / sampleRate_ : 0.0; }
    AudioLevels levels() const;
    size_t nonFiniteSamples() const { return nonFinite_; }
    // The envelope as one channel of low, high pairs, bucket by bucket (for the plot).
    PlanarAudio envelope() const;

  private:
    static constexpr size_t maxBuckets = 4096;

    void addRunSlowly(const float* samples, size_t count); // a run with non-finite samples
    // allFinite: the run holds no NaN or infinity (no check per sample then).
    void addToEnvelope(const float* samples, size_t frames, bool allFinite);

    uint32_t sampleRate_;
    size_t expectedFrames_;
    size_t buckets_;
    size_t frames_ = 0;
    size_t samples_ = 0;
    size_t nonFinite_ = 0;
    double peak_ = 0.0;
    double sumOfSquares_ = 0.0;
    std::vector<float> low_, high_;
    std::vector<bool> touched_;
};

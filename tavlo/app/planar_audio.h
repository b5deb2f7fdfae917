#pragma once
// A whole piece of audio in memory, one float vector per channel, all of equal length.
#include <cstddef>
#include <cstdint>
#include <vector>

struct PlanarAudio {
    uint32_t sampleRate = 0;
    std::vector<std::vector<float>> channels;

    size_t channelCount() const { return channels.size(); }
    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
    double seconds() const { return sampleRate ? double(frames()) / sampleRate : 0.0; }
};

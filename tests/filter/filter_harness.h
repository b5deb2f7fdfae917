#pragma once
// Drives vst3_filter callbacks the way the host does, in this process: the host library for
// the output format and the clock, our host context, and the main thread (this test's main
// thread) for deferred destruction.
#include <QCoreApplication>
#include <QEvent>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <tavlo/tavlo.h>

#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "fixture_ids.h"
#include "fixture_stats_access.h"
#include "log_capture.h"
#include "main_thread.h"
#include "test_sources.h"

namespace filtertest {

inline std::string fixtureDir() {
    const char* dir = std::getenv("ORVANE_FIXTURE_DIR");
    return dir ? dir : "";
}
inline std::string fixtureBundle(const std::string& name) {
    return orvane::fixtures::bundlePath(fixtureDir(), name);
}
inline std::string fixtureId(const char* name) {
    return orvane::fixtures::classIdText(name).data();
}

// Settings object with string keys.
inline tavlo_data_t* makeSettings(std::initializer_list<std::pair<const char*, std::string>> kv) {
    tavlo_data_t* settings = tavlo_data_create();
    for (const auto& [key, value] : kv)
        tavlo_data_set_string(settings, key, value.c_str());
    return settings;
}

inline std::string getString(tavlo_data_t* settings, const char* key) {
    const char* text = tavlo_data_get_string(settings, key);
    return text ? text : "";
}

// One filter instance at the given output format; destroyed (and the main thread run) at
// the end of the scope.
class Filter {
  public:
    Filter(tavlo_data_t* settingsToUse, uint32_t rate = 48000,
           tavlo_speaker_layout layout = TAVLO_SPEAKERS_STEREO)
        : settings(settingsToUse) {
        tavlo_reset_audio(rate, layout);
        record = static_cast<Vst3AudioData*>(vst3Create(settings, nullptr));
    }
    ~Filter() {
        vst3Destroy(record);
        runMainThread();
        tavlo_data_release(settings);
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    void update() { vst3Update(record, settings); }

    Vst3AudioData* record = nullptr;
    tavlo_data_t* settings = nullptr;
};

// A planar test signal, different in every channel and sample, and packets cut from it.
class SignalSource {
  public:
    SignalSource(size_t channels, uint64_t startNs, uint32_t rate)
        : channelCount(channels), nextNs(startNs), sampleRate(rate) {}

    static float sample(size_t channel, uint64_t index) {
        return float(int64_t((index * 7919 + channel * 104729) % 2001) - 1000) / 1000.0f;
    }

    // Next packet of frames frames; its planes stay valid until the next call.
    tavlo_audio_data* next(uint32_t frames) {
        planes.assign(channelCount, std::vector<float>(frames));
        for (size_t c = 0; c < channelCount; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                planes[c][i] = sample(c, position + i);
        packet = {};
        for (size_t c = 0; c < channelCount; ++c)
            packet.data[c] = reinterpret_cast<uint8_t*>(planes[c].data());
        packet.frames = frames;
        packet.timestamp = nextNs;
        position += frames;
        nextNs += uint64_t(frames) * 1000000000ull / sampleRate;
        return &packet;
    }
    // Moves the clock without moving the signal.
    void jump(int64_t ns) { nextNs = uint64_t(int64_t(nextNs) + ns); }
    uint64_t samplePosition() const { return position; }

  private:
    size_t channelCount;
    uint64_t nextNs;
    uint32_t sampleRate;
    uint64_t position = 0;
    std::vector<std::vector<float>> planes;
    tavlo_audio_data packet{};
};

} // namespace filtertest

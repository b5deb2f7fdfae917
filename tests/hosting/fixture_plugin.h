#pragma once
// A VST3Plugin loaded from one of the fixture bundles, with the bundle's call record.
#include "filter/vst3_audio_data.h"
#include "fixture_ids.h"
#include "fixture_stats_access.h"
#include "hosting/speaker_arrangement.h"
#include "hosting/vst3_plugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

// The environment wins; the build tree's folder (a compile definition) is the fallback, for runs
// outside ctest.
inline std::string fixtureDir() {
    const char* dir = std::getenv("ORVANE_FIXTURE_DIR");
    if (dir != nullptr && *dir != '\0')
        return dir;
    return ORVANE_FIXTURE_BUILD_DIR;
}

inline std::string fixtureBundle(const std::string& name) {
    return orvane::fixtures::bundlePath(fixtureDir(), name);
}

inline std::string fixtureClassId(const std::string& name) {
    return orvane::fixtures::classIdText(name.c_str()).data();
}

// Block length of a 48 kHz host: 10 ms.
constexpr int32_t kBlockFrames = 480;

struct FixturePlugin {
    explicit FixturePlugin(const std::string& name)
        : name(name), stats(orvane::fixtures::sharedObjectPath(fixtureDir(), name)),
          plugin(std::make_unique<VST3Plugin>(&owner)) {}

    // Loads at the given host layout; the owner's state starts as running so that a test
    // sees whether the load set it.
    bool load(tavlo_speaker_layout layout = TAVLO_SPEAKERS_STEREO,
              int32_t maxBlockSize = kBlockFrames) {
        owner.state = FilterState::running;
        return plugin->load(fixtureClassId(name), fixtureBundle(name), 48000, maxBlockSize,
                            speakerArrangementFor(layout));
    }

    std::string name;
    Vst3AudioData owner;
    // Declared before the plug-in: the bundle image stays open until the plug-in is gone.
    orvane::fixtures::StatsHandle stats;
    std::unique_ptr<VST3Plugin> plugin;
};

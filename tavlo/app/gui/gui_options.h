#pragma once
// The command line of `tavlo gui`.
#include <string>
#include <vector>

#include <tavlo/audio.h>

// One --vst3 of the command line: a bundle with --class, or an effect's name.
struct EffectChoice {
    std::string bundleOrName;
    std::string classId; // empty: bundleOrName is a name looked up in the module's list
};

struct GuiOptions {
    std::vector<std::string> inputs;   // one file source each
    std::vector<EffectChoice> effects; // one vst3_filter each, on the first file source
    std::string scene;                 // --scene FILE, loaded before the inputs are added
    uint32_t sampleRate = 48000;
    bool openEditor = false;   // --open-editor
    bool play = false;         // --play: playback starts as soon as the sources are in
    bool silentOutput = false; // --silent-output
    bool safeMode = false;
    bool verbose = false;
};

// Main thread. CommandError (exit 2) for a bad command line or an input that is not there.
GuiOptions parseGuiOptions(const std::vector<std::string>& arguments);

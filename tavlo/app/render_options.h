#pragma once
// The command line of `tavlo render`.
#include <string>
#include <utility>
#include <vector>

#include <tavlo/audio.h>

struct RenderOptions {
    std::string input;
    std::string output;
    uint32_t sampleRate = 48000;
    tavlo_speaker_layout speakers = TAVLO_SPEAKERS_STEREO;
    uint32_t packetFrames = 1024;
    // Filter types for the chain, in order. Left empty by the command line, it becomes
    // ["vst3_filter"] when --set or --vst3 is given: those only make sense for a filter.
    std::vector<std::string> filters;
    // Settings given to every filter of the command line before it is created.
    std::vector<std::pair<std::string, std::string>> settings;
    std::string vst3Bundle; // --vst3: a bundle path (with --class), or an effect's name
    std::string vst3Class;  // --class: class id text, 32 hex digits
    std::string scene;      // --scene: restore sources and filters from this file instead
    std::string saveScene;  // --save-scene: store the scene here after the run
    std::string plot;       // --plot: waveform PNG
    std::string preset;     // --preset: a .vstpreset for the effect of the preceding --vst3
    std::string savePreset; // --save-preset: the effect's state after the render, as a preset
    bool safeMode = false;
    bool verbose = false;
};

// Main thread. CommandError (exit 2) for anything the command line gets wrong.
RenderOptions parseRenderOptions(const std::vector<std::string>& arguments);

// True for --vst3 NAME (no --class): the effect is looked up by name in the module's list.
bool effectChosenByName(const RenderOptions& options);

// The filter settings the command line asks for: --vst3 BUNDLE/--class keys first, then --set
// pairs in order (a later --set of the same key wins). An effect chosen by name adds its keys
// only once the module's list is known (render_command.cpp).
std::vector<std::pair<std::string, std::string>>
commandLineFilterSettings(const RenderOptions& options);

#pragma once
// The command line of `tavlo render`.
#include <string>
#include <utility>
#include <vector>

#include "vst3_filter_keys.h"
#include <tavlo/audio.h>

using SettingList = std::vector<std::pair<std::string, std::string>>;

// One filter the command line adds: one --vst3 (or --filter TYPE), with the --set and --param
// options that follow it up to the next --vst3 or --filter.
struct FilterRequest {
    std::string type = vst3_filter_keys::kFilterType;
    std::string vst3Bundle; // --vst3: a bundle path (with --class), or an effect's name
    std::string vst3Class;  // --class: class id text, 32 hex digits
    SettingList settings;   // --set KEY=VALUE, in order (a later one of the same key wins)
    SettingList params;     // --param TITLE=VALUE or ID=VALUE, in order
    std::string preset;     // --preset FILE.vstpreset: the effect's state before the first block
    std::string program;    // --program NAME: one of the effect's own programs, before --param

    bool choosesEffect() const { return !vst3Bundle.empty(); }
    // --vst3 NAME (no --class): the effect is looked up by name in the module's list.
    bool choosesEffectByName() const { return !vst3Bundle.empty() && vst3Class.empty(); }
};

struct RenderOptions {
    std::string input;
    std::string output;
    // --out-dir DIR: every positional argument is an input, each rendered into DIR under its
    // own file name (input and output above then name the one file of a job).
    std::vector<std::string> inputs;
    std::string outDir;
    unsigned jobs = 0; // --jobs N: files rendered at once; 0: as many as the machine has cores
    uint32_t sampleRate = 48000;
    tavlo_speaker_layout speakers = TAVLO_SPEAKERS_STEREO;
    bool rateGiven = false;   // --rate given: it wins over a scene's rate
    bool layoutGiven = false; // --layout given: it wins over a scene's layout
    uint32_t packetFrames = 1024;
    // The chain, in order. --set or --param before the first --vst3 or --filter go to every
    // filter (sharedSettings); given alone they make one vst3_filter.
    std::vector<FilterRequest> filters;
    SettingList sharedSettings;
    std::string sidechain;       // --sidechain: a second file played in step into the side-chains
    bool keepLatency = false;    // --keep-latency: leave the effects' latency in the output
    double prerollSeconds = 0.0; // --preroll: silence through the chain before the input
    std::string scene;           // --scene: restore sources and filters from this file instead
    std::string saveScene;       // --save-scene: store the scene here after the run
    std::string plot;            // --plot: waveform PNG
    std::string savePreset;      // --save-preset: the effect's state after the render, as a preset
    bool json = false;           // --json: one JSON object per file instead of the summary line
    bool progress = false;       // --progress: progress lines also when not on a terminal
    bool safeMode = false;
    bool verbose = false;
    bool help = false; // --help: print the usage and do nothing else
};

// Main thread. CommandError (exit 2) for anything the command line gets wrong.
RenderOptions parseRenderOptions(const std::vector<std::string>& arguments);

// The settings one filter of the command line starts with: the shared --set pairs, then its
// effect's keys (--vst3 BUNDLE --class), then its own --set pairs. An effect chosen by name
// adds its keys only once the module's list is known (render_command.cpp).
SettingList filterSettings(const RenderOptions& options, const FilterRequest& filter);

// The setting of a --set text KEY=VALUE; CommandError (exit 2) when it has no key.
std::pair<std::string, std::string> splitAssignment(const std::string& option,
                                                    const std::string& text);

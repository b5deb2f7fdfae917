#pragma once
// `tavlo make-clip`: our demo clip, one-second bursts that alternate between loud and quiet
// and between tone and noise, so that a dynamics effect audibly and visibly changes it.
#include <string>
#include <vector>

#include "planar_audio.h"

struct ClipOptions {
    std::string output;
    double seconds = 10.0;
    uint32_t sampleRate = 48000;
    uint32_t channels = 2;
};

// Main thread. CommandError (exit 2) for a bad command line.
ClipOptions parseClipOptions(const std::vector<std::string>& arguments);
// Any thread: the clip's samples. Deterministic: the same options give the same samples.
PlanarAudio makeDemoClip(const ClipOptions& options);
// Main thread: writes the clip; returns the exit code, printing a line about the outcome.
int runMakeClip(const std::vector<std::string>& arguments);

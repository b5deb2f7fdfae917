#pragma once
// Peak and RMS levels of a piece of audio, over all channels, for the render summary.
// Any thread.
#include <string>

#include "planar_audio.h"

struct AudioLevels {
    double peak = 0.0; // largest absolute sample
    double rms = 0.0;  // root mean square over every sample of every channel
};

AudioLevels measureLevels(const PlanarAudio& audio);
// Level in dBFS with one decimal, "-inf" for silence.
std::string formatDbfs(double linear);

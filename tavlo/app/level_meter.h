#pragma once
// Peak and RMS levels of audio, over all channels, for the render summary (AudioTap measures
// them). Any thread.
#include <string>

struct AudioLevels {
    double peak = 0.0; // largest absolute sample
    double rms = 0.0;  // root mean square over every sample of every channel
};

// Level in dBFS with one decimal, "-inf" for silence.
std::string formatDbfs(double linear);

#pragma once
// A PNG that shows what a filter chain did: the input and output waveforms in two lanes, each
// drawn as the min/max envelope of every pixel column with time and amplitude axes.
// Command thread (QImage and QPainter need no GUI thread for painting into an image).
#include <string>

#include "planar_audio.h"

struct PlotLane {
    std::string title; // e.g. "Input: clip.wav"
    const PlanarAudio* audio = nullptr;
    // How long the audio lasts; 0 takes it from audio. Set when audio is a reduced envelope
    // (low, high pairs) of a longer stream rather than the samples themselves.
    double seconds = 0.0;
};

// False with a one-line reason when the file cannot be written.
bool writeWaveformPlot(const std::string& path, const std::string& heading, const PlotLane& top,
                       const PlotLane& bottom, std::string& error);

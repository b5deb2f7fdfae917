#pragma once
// Reading any audio file libsndfile knows, and writing 32-bit float WAV. Command thread.
#include <string>

#include "planar_audio.h"

// Reads the file into audio. On failure returns false with a one-line reason in error.
bool readAudioFile(const std::string& path, PlanarAudio& audio, std::string& error);
// Writes audio as 32-bit float WAV. On failure returns false with a one-line reason in error.
bool writeFloatWav(const std::string& path, const PlanarAudio& audio, std::string& error);

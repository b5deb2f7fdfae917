#pragma once
// Writing a whole piece of audio as 32-bit float WAV (the demo clip). Command thread.
// Renders stream their files instead (audio_file_reader.h, audio_file_writer.h).
#include <string>

#include "planar_audio.h"

// Writes audio as 32-bit float WAV. On failure returns false with a one-line reason in error.
bool writeFloatWav(const std::string& path, const PlanarAudio& audio, std::string& error);

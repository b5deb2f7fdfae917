#pragma once
// Brings a decoded file to the application's output rate and speaker layout with the host
// library's resampler. Command thread.
#include <string>

#include <tavlo/audio.h>

#include "planar_audio.h"

// Converts input to sampleRate / layout. The result lasts as long as the input:
// round(input frames × sampleRate / input rate) frames. Audio already in the output format
// is copied untouched, so that it can be compared bit for bit. False with a one-line reason
// when the input's channel count has no speaker layout or the resampler fails.
bool convertToOutputFormat(const PlanarAudio& input, uint32_t sampleRate,
                           tavlo_speaker_layout layout, PlanarAudio& output, std::string& error);

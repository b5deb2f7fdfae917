#pragma once
// What the render needs of a scene file besides its sources: the output format it was made
// with, and a check that its values have the types the readers expect, so that a scene
// edited by hand fails with its key named instead of rendering dry.
//
// Scene file additions: "audio": {"sample_rate": HZ, "layout": "stereo"}.
#include <string>

#include <tavlo/audio.h>

#include "data_ref.h"

struct SceneAudioFormat {
    uint32_t sampleRate = 0; // 0: the scene does not say
    tavlo_speaker_layout speakers = TAVLO_SPEAKERS_UNKNOWN;
};

// Any thread. CommandError (exit 2) naming the first key whose value has the wrong type
// ("settings" not an object, "vst3_plugin" not a text, ...). Text that is not plain JSON
// (comments, trailing commas) is left to the scene reader.
void checkSceneValueTypes(const std::string& path);
// Any thread: the scene's output format; CommandError (exit 2) for an unknown layout name or
// a rate out of range.
SceneAudioFormat readSceneAudioFormat(const std::string& path);
// Any thread: stores the format in saved scene data.
void storeSceneAudioFormat(const DataRef& scene, uint32_t sampleRate, tavlo_speaker_layout layout);

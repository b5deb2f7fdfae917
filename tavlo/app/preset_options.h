#pragma once
// --preset and --save-preset of `tavlo render`: a standard VST3 preset file becomes the
// vst3 filter's saved state before the chain is made, and the effect's state after the render
// is written as one.
#include <string>

#include "data_ref.h"
#include "scene.h"

// Command thread, before the scene is created. Reads the preset file and gives its states to
// the vst3 filter of the --vst3 it follows. CommandError (exit 2) when the file is no preset
// or the filter runs another effect.
void applyPresetFile(const std::string& path, FilterDescription& filter);

// Any thread, with the scene data saveScene collected after the render. Writes the state of
// the first vst3 filter of the source named sourceName as a preset file, in place (path is a
// temporary file of the render's, renamed when the render is complete). CommandError (exit 1)
// when there is no such filter, it saved no state, or the file cannot be written.
void savePresetFile(const std::string& path, const DataRef& savedScene,
                    const std::string& sourceName);

/*
 * Moves a VST3 effect's state between a preset file and the settings of a vst3 filter, where the
 * component and controller states are kept as hex text. Applying reads the file, checks that it
 * belongs to the filter's effect and overwrites both states. Saving goes the other way: it finds
 * the filter in a saved scene, decodes its states and writes the encoded preset. Failures are
 * thrown as usage errors when applying and as CommandError when saving.
 */
#include "preset_options.h"

#include <fstream>

#include "command_error.h"
#include "tavlo/presets/preset_file.h"
#include "tavlo/presets/state_hex.h"
#include "vst3_filter_keys.h"

namespace {

// Building a std::string from null is undefined, so a null result becomes empty text, which
// callers treat as absent.
std::string stringOf(tavlo_data_t* data, const char* key) {
    const char* text = tavlo_data_get_string(data, key);
    return text ? text : "";
}

// The settings of the first vst3 filter of the saved source of that name, or null.
DataRef savedFilterSettings(const DataRef& scene, const std::string& sourceName) {
    // Doubles as the stop flag of both loops. A source with the right name but no usable vst3
    // filter does not end the search; a later source of the same name is still tried.
    DataRef found;
    tavlo_data_array_t* sources = tavlo_data_get_array(scene.get(), "sources");
    for (size_t i = 0; sources && !found && i < tavlo_data_array_count(sources); ++i) {
        DataRef source(tavlo_data_array_item(sources, i));
        if (stringOf(source.get(), "name") != sourceName)
            continue;
        tavlo_data_array_t* filters = tavlo_data_get_array(source.get(), "filters");
        for (size_t f = 0; filters && !found && f < tavlo_data_array_count(filters); ++f) {
            DataRef filter(tavlo_data_array_item(filters, f));
            if (stringOf(filter.get(), "id") == vst3_filter_keys::kFilterType)
                found = DataRef(tavlo_data_get_obj(filter.get(), "settings"));
        }
        if (filters)
            tavlo_data_array_release(filters);
    }
    if (sources)
        tavlo_data_array_release(sources);
    return found;
}
} // namespace

void applyPresetFile(const std::string& path, FilterDescription& filter) {
    PresetContents preset;
    std::string error;
    if (!readPresetFile(path, preset, error))
        throw usageError(error);
    // Both checks come before the first write, so a refused preset leaves the filter's settings
    // unchanged. The class ids are compared as exact text, including case.
    const std::string effect = stringOf(filter.settings.get(), vst3_filter_keys::kPlugin);
    if (filter.typeId != vst3_filter_keys::kFilterType || effect != preset.classId)
        throw usageError(path + ": the preset is for class " + preset.classId +
                         ", not for the effect of its --vst3 (" + effect + ")");
    tavlo_data_set_string(filter.settings.get(), vst3_filter_keys::kState,
                          encodeStateHex(preset.componentState).c_str());
    // Written even when the preset has no controller state, so an older one is not left paired
    // with the new component state.
    tavlo_data_set_string(filter.settings.get(), vst3_filter_keys::kControllerState,
                          encodeStateHex(preset.controllerState).c_str());
}

void savePresetFile(const std::string& path, const DataRef& savedScene,
                    const std::string& sourceName) {
    DataRef settings = savedFilterSettings(savedScene, sourceName);
    if (!settings)
        throw CommandError(exitFailure, "--save-preset: the chain has no vst3 filter");
    PresetContents preset;
    preset.classId = stringOf(settings.get(), vst3_filter_keys::kPlugin);
    const std::string componentText = stringOf(settings.get(), vst3_filter_keys::kState);
    const std::string controllerText = stringOf(settings.get(), vst3_filter_keys::kControllerState);
    // The component state is required, while an absent controller state just stays empty in the
    // preset.
    if (componentText.empty())
        throw CommandError(exitFailure, "--save-preset: the effect saved no state");
    preset.componentState = decodeStateHex(componentText);
    if (!controllerText.empty())
        preset.controllerState = decodeStateHex(controllerText);
    // path is the render's own temporary file (PendingFile), which it renames when complete:
    // the bytes go straight in, with no second temporary file that the render's signal
    // handler would not know of.
    std::string error, bytes;
    // Encoding into memory first means a failure here leaves the file unopened and untruncated.
    if (!encodePreset(preset, bytes, error))
        throw CommandError(exitFailure, "--save-preset: " + error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffered bytes, and a failed flush marks the stream, so the test has to
    // come after it to catch late write errors.
    out.close();
    if (!out)
        throw CommandError(exitFailure, "--save-preset: " + path + ": cannot be written");
}

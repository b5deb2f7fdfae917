// The property sheet's "Load preset…" and "Save preset…" buttons: standard VST3 preset files,
// starting in the effect's preset folder. UI thread.
#include <filesystem>

#include <tavlo/tavlo.h>

#include "discovery/scanner_launcher.h"
#include "filter/filter_log.h"
#include "filter/preset_chooser.h"
#include "filter/settings_keys.h"
#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "hosting/vst3_plugin.h"
#include "locale/module_text.h"
#include "tavlo/presets/preset_file.h"
#include "threads/thread_role.h"

namespace {

// The first preset folder of the effect that exists, else the user's (made on saving).
std::string startFolder(const VST3Plugin& plugin) {
    for (const std::string& folder : presetFolders(plugin.vendor(), plugin.name()))
        if (std::filesystem::is_directory(folder))
            return folder;
    return userPresetFolder(plugin.vendor(), plugin.name());
}

// The instance a button was pressed for and its loaded effect; null when there is none.
std::shared_ptr<VST3Plugin> effectOf(void* data, Vst3AudioData*& d) {
    d = static_cast<Vst3AudioData*>(data);
    return d ? std::atomic_load(&d->plugin) : nullptr;
}

// The display name of the effect class `classId` in the scanned list; empty when the list does
// not hold it (not installed, or no scan yet).
std::string effectNameOf(const std::string& classId) {
    if (std::shared_ptr<const VST3PluginList> plugins = pluginListSnapshot())
        for (const VST3PluginInfo& entry : plugins->entries)
            if (entry.id == classId)
                return entry.name;
    return {};
}

// `text` with its "{token}" replaced by value.
std::string withToken(std::string text, const char* token, const std::string& value) {
    const size_t at = text.find(token);
    if (at != std::string::npos)
        text.replace(at, std::string(token).size(), value);
    return text;
}

// The sheet's error line under the buttons, replaced or (with an empty text) removed. True
// when the sheet changed and wants a redraw.
bool showPresetProblem(tavlo_properties_t* props, const std::string& text) {
    if (!props)
        return false;
    const bool had = tavlo_properties_get(props, settings_key::kPresetProblem) != nullptr;
    if (had)
        tavlo_properties_remove_by_name(props, settings_key::kPresetProblem);
    if (text.empty())
        return had;
    tavlo_property_t* line = tavlo_properties_add_text(props, settings_key::kPresetProblem,
                                                       text.c_str(), TAVLO_TEXT_INFO);
    tavlo_property_text_set_info_type(line, TAVLO_TEXT_INFO_ERROR);
    return true;
}

bool refuse(tavlo_properties_t* props, const std::string& reason) {
    return showPresetProblem(props,
                             withToken(moduleText("VST3.PresetNotLoaded"), "{reason}", reason));
}

} // namespace

// A failure leaves the effect as it was and shows its reason in the sheet; the return value
// asks for a redraw when the sheet's error line came or went.
bool loadPresetClicked(tavlo_properties_t* props, tavlo_property_t*, void* data) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::main);
    Vst3AudioData* d = nullptr;
    std::shared_ptr<VST3Plugin> plugin = effectOf(data, d);
    if (!plugin)
        return false;
    const std::string path = choosePresetFile(false, startFolder(*plugin));
    if (path.empty())
        return false;
    PresetContents preset;
    std::string error;
    if (!readPresetFile(path, preset, error)) {
        FILTER_LOG(d, "Preset not loaded: %s", error.c_str());
        return refuse(props, error);
    }
    // The loaded effect's own class id: the record's selection belongs to the settings thread.
    if (preset.classId != plugin->classId()) {
        const std::string presetEffect = effectNameOf(preset.classId);
        FILTER_LOG(d, "Preset not loaded: %s is for %s (class %s), not %s (class %s)", path.c_str(),
                   presetEffect.empty() ? "another effect" : presetEffect.c_str(),
                   preset.classId.c_str(), plugin->name().c_str(), plugin->classId().c_str());
        const std::string other =
            presetEffect.empty() ? "an effect that is not installed (class " + preset.classId + ")"
                                 : presetEffect;
        return showPresetProblem(
            props, withToken(withToken(moduleText("VST3.PresetOtherEffect"), "{preset}", other),
                             "{effect}", plugin->name()));
    }
    // Linked mono instances all take it (VST3Plugin::setState).
    if (!plugin->setState(preset.componentState, preset.controllerState)) {
        FILTER_LOG(d, "Preset not loaded: %s refused the state of %s", plugin->name().c_str(),
                   path.c_str());
        return refuse(props, plugin->name() + " refused the preset's state");
    }
    FILTER_LOG(d, "Preset loaded: %s", path.c_str());
    showPresetProblem(props, "");
    return true;
}

bool savePresetClicked(tavlo_properties_t*, tavlo_property_t*, void* data) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::main);
    Vst3AudioData* d = nullptr;
    std::shared_ptr<VST3Plugin> plugin = effectOf(data, d);
    if (!plugin)
        return false;
    const std::string folder = startFolder(*plugin);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string path = choosePresetFile(true, folder);
    if (path.empty())
        return false;
    PresetContents preset;
    preset.classId = plugin->classId();
    std::string error;
    if (!plugin->getState(preset.componentState, preset.controllerState)) {
        FILTER_LOG(d, "Preset not saved: %s gave no state", plugin->name().c_str());
        return false;
    }
    if (!writePresetFile(path, preset, error)) {
        FILTER_LOG(d, "Preset not saved: %s", error.c_str());
        return false;
    }
    FILTER_LOG(d, "Preset saved: %s", path.c_str());
    return true;
}

// The property sheet's "Load preset…" and "Save preset…" buttons: standard VST3 preset files,
// starting in the effect's preset folder. UI thread.
#include <filesystem>

#include <tavlo/tavlo.h>

#include "filter/filter_log.h"
#include "filter/preset_chooser.h"
#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "hosting/preset_file.h"
#include "hosting/vst3_plugin.h"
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

} // namespace

bool loadPresetClicked(tavlo_properties_t*, tavlo_property_t*, void* data) {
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
        return false;
    }
    // The loaded effect's own class id: the record's selection belongs to the settings thread.
    if (preset.classId != plugin->classId()) {
        FILTER_LOG(d, "Preset not loaded: %s is for class %s, not %s", path.c_str(),
                   preset.classId.c_str(), plugin->classId().c_str());
        return false;
    }
    // Linked mono instances all take it (VST3Plugin::setState).
    if (!plugin->setState(preset.componentState, preset.controllerState)) {
        FILTER_LOG(d, "Preset not loaded: %s refused the state of %s", plugin->name().c_str(),
                   path.c_str());
        return false;
    }
    FILTER_LOG(d, "Preset loaded: %s", path.c_str());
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

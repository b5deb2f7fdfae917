// The filter's answers to the application's queries (tavlo_source_query), on the UI thread.
//
// "settings_keys" (no instance needed): "keys": [{"key": K}] for every settings key the
//     filter reads or writes.
// "vst3_status": "requested" (a selection is set), "loaded", "load_failed", "name", "vendor",
//     "sub_categories", "latency_samples", "failed_blocks" (blocks whose process() failed),
//     "main_input_channels", "main_output_channels", "sidechain_channels",
//     "sidechain_attached" (the named side-chain source is connected).
// "vst3_parameters": "parameters": one object per controller parameter, in controller order:
//     "id", "title", "units", "step_count", "default", "current", "min", "max" (plain values,
//     converted by the controller), "default_text", "current_text" (the controller's own
//     texts), "automatable", "read_only", "bypass", "hidden", "is_list", and for lists
//     "entries": [{"value": plain, "text": T}]. Changes the processor reported are handed to
//     the controller first.
// "vst3_class_info" (no instance needed): arguments "path" (a bundle) and "class_id"; answers
//     "found", "vendor" and "sub_categories" of that audio class as the bundle's factory
//     describes it, whether or not the class would load at the host's layout. Taken from the
//     plug-in list when the scanner probed the class there; the bundle is opened only for a
//     class the list does not describe.
// "vst3_list_entry" (no instance needed): see list_entry_query.h.
// "vst3_set_parameter": arguments "id" and "value" (plain). Converts the value with the
//     controller and edits the parameter the way the effect's editor does; answers "ok",
//     "normalized" and "current_text", or "ok" false with "error".
// "vst3_programs": "lists": one object per program list of the effect (its IUnitInfo):
//     "id", "name", "selectable" (a program-change parameter picks from it), "parameter_id",
//     "programs": [{"index": I, "name": N}].
// "vst3_select_program": argument "name". Picks the first program of that name of a
//     selectable list through its program-change parameter (an editor's edit); answers "ok",
//     or "ok" false with "error".
// "vst3_hide_editor": hides the effect's editor window (the host keeps a removed filter for
//     undo, and its editor must not stay on screen), and the generic window; answers "hidden":
//     whether one was shown.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <tavlo/tavlo.h>

#include "filter/list_entry_query.h"
#include "filter/settings_keys.h"
#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "hosting/bundle_class_info.h"
#include "hosting/effect_parameters.h"
#include "hosting/effect_programs.h"
#include "hosting/vst3_plugin.h"
#include "threads/thread_role.h"

using namespace Steinberg;

namespace {
constexpr const char* settingsKeys[] = {settings_key::kPlugin,
                                        settings_key::kPath,
                                        settings_key::kName,
                                        settings_key::kState,
                                        settings_key::kControllerState,
                                        settings_key::kSidechainSource};
// Lists longer than this are described by their range alone.
constexpr int32 maxListEntries = 256;

void answerSettingsKeys(tavlo_data_t* answer) {
    tavlo_data_array_t* keys = tavlo_data_array_create();
    for (const char* key : settingsKeys) {
        tavlo_data_t* entry = tavlo_data_create();
        tavlo_data_set_string(entry, "key", key);
        tavlo_data_array_push_back(keys, entry);
        tavlo_data_release(entry);
    }
    tavlo_data_set_array(answer, "keys", keys);
    tavlo_data_array_release(keys);
}

void answerStatus(Vst3AudioData* d, tavlo_data_t* answer) {
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    tavlo_data_set_bool(answer, "requested", d->selectionSet.load());
    tavlo_data_set_bool(answer, "loaded", plugin != nullptr);
    tavlo_data_set_bool(answer, "load_failed", d->hasFailedLoad());
    tavlo_data_set_string(answer, "name", plugin ? plugin->name().c_str() : "");
    tavlo_data_set_int(answer, "failed_blocks", static_cast<long long>(d->failedBlocks.load()));
    {
        std::lock_guard<std::mutex> lock(d->sidechainSettingsMutex);
        // Attached: the source is found, its capture is in place and the setting applied, so
        // every packet it sends from now on reaches the effect.
        tavlo_data_set_bool(answer, "sidechain_attached",
                            d->sidechainSource != nullptr && d->sidechainActive);
    }
    if (!plugin)
        return;
    std::string vendor, subCategories;
    plugin->describeClass(vendor, subCategories);
    tavlo_data_set_string(answer, "vendor", vendor.c_str());
    tavlo_data_set_string(answer, "sub_categories", subCategories.c_str());
    tavlo_data_set_int(answer, "latency_samples", plugin->latencySamples());
    tavlo_data_set_int(answer, "main_input_channels", plugin->mainInputBufferChannels());
    tavlo_data_set_int(answer, "main_output_channels", plugin->mainOutputBufferChannels());
    tavlo_data_set_int(answer, "sidechain_channels", plugin->sidechainChannelCount());
}

tavlo_data_t* describeParameter(const EffectParameter& parameter) {
    tavlo_data_t* entry = tavlo_data_create();
    tavlo_data_set_int(entry, "id", static_cast<long long>(parameter.id));
    tavlo_data_set_string(entry, "title", parameter.title.c_str());
    tavlo_data_set_string(entry, "units", parameter.units.c_str());
    tavlo_data_set_int(entry, "step_count", parameter.stepCount);
    tavlo_data_set_double(entry, "default", parameter.defaultValue);
    tavlo_data_set_double(entry, "current", parameter.currentValue);
    tavlo_data_set_double(entry, "min", parameter.minValue);
    tavlo_data_set_double(entry, "max", parameter.maxValue);
    tavlo_data_set_string(entry, "default_text", parameter.defaultText.c_str());
    tavlo_data_set_string(entry, "current_text", parameter.currentText.c_str());
    tavlo_data_set_bool(entry, "automatable", parameter.automatable);
    tavlo_data_set_bool(entry, "read_only", parameter.readOnly);
    tavlo_data_set_bool(entry, "bypass", parameter.bypass);
    tavlo_data_set_bool(entry, "hidden", parameter.hidden);
    tavlo_data_set_bool(entry, "is_list", parameter.isList);
    if (parameter.isList && parameter.stepCount < maxListEntries) {
        tavlo_data_array_t* entries = tavlo_data_array_create();
        for (const EffectParameterEntry& listEntry : parameter.entries) {
            tavlo_data_t* item = tavlo_data_create();
            tavlo_data_set_double(item, "value", listEntry.value);
            tavlo_data_set_string(item, "text", listEntry.text.c_str());
            tavlo_data_array_push_back(entries, item);
            tavlo_data_release(item);
        }
        tavlo_data_set_array(entry, "entries", entries);
        tavlo_data_array_release(entries);
    }
    return entry;
}

void answerParameters(Vst3AudioData* d, tavlo_data_t* answer) {
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    // What the processor reported since the drain timer last ran reaches the controller
    // first, so that the values answered are the current ones (a read-only "Sample Rate" the
    // processor sets included).
    if (plugin)
        plugin->drainOutputChanges();
    tavlo_data_array_t* parameters = tavlo_data_array_create();
    if (plugin) {
        for (const EffectParameter& parameter : describeEffectParameters(*plugin, maxListEntries)) {
            tavlo_data_t* entry = describeParameter(parameter);
            tavlo_data_array_push_back(parameters, entry);
            tavlo_data_release(entry);
        }
    }
    tavlo_data_set_array(answer, "parameters", parameters);
    tavlo_data_array_release(parameters);
    tavlo_data_set_bool(answer, "has_controller", plugin && plugin->editController() != nullptr);
}

void answerClassInfo(tavlo_data_t* arguments, tavlo_data_t* answer) {
    const char* path = tavlo_data_get_string(arguments, "path");
    const char* classId = tavlo_data_get_string(arguments, "class_id");
    tavlo_data_set_bool(answer, "found", false);
    const std::optional<VST3PluginInfo> entry = listEntryFor(arguments);
    if (entry && path && entry->path == path && entry->traits.probed) {
        tavlo_data_set_bool(answer, "found", true);
        tavlo_data_set_string(answer, "vendor", entry->traits.vendor.c_str());
        tavlo_data_set_string(answer, "sub_categories", entry->traits.subCategories.c_str());
        return;
    }
    std::string vendor, subCategories;
    const bool found = path && classId && describeBundleClass(path, classId, vendor, subCategories);
    tavlo_data_set_bool(answer, "found", found);
    if (!found)
        return;
    tavlo_data_set_string(answer, "vendor", vendor.c_str());
    tavlo_data_set_string(answer, "sub_categories", subCategories.c_str());
}

void answerSetParameter(Vst3AudioData* d, tavlo_data_t* arguments, tavlo_data_t* answer) {
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    if (!plugin) {
        tavlo_data_set_bool(answer, "ok", false);
        tavlo_data_set_string(answer, "error", "no effect with an edit controller is loaded");
        return;
    }
    const EffectParameterEdit edit =
        editEffectParameter(*plugin, Vst::ParamID(tavlo_data_get_int(arguments, "id")),
                            tavlo_data_get_double(arguments, "value"));
    tavlo_data_set_bool(answer, "ok", edit.ok);
    if (!edit.ok) {
        tavlo_data_set_string(answer, "error", edit.error.c_str());
        return;
    }
    tavlo_data_set_double(answer, "normalized", edit.normalized);
    tavlo_data_set_string(answer, "current_text", edit.currentText.c_str());
}

void answerPrograms(Vst3AudioData* d, tavlo_data_t* answer) {
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    tavlo_data_array_t* lists = tavlo_data_array_create();
    for (const EffectProgramList& list :
         readProgramLists(plugin ? plugin->editController() : nullptr,
                          plugin ? plugin->audioComponent() : nullptr)) {
        tavlo_data_t* entry = tavlo_data_create();
        tavlo_data_set_int(entry, "id", list.listId);
        tavlo_data_set_string(entry, "name", list.name.c_str());
        tavlo_data_set_bool(entry, "selectable", list.hasParameter);
        tavlo_data_set_int(entry, "parameter_id", static_cast<long long>(list.parameter));
        tavlo_data_array_t* programs = tavlo_data_array_create();
        for (size_t i = 0; i < list.programs.size(); ++i) {
            tavlo_data_t* program = tavlo_data_create();
            tavlo_data_set_int(program, "index", static_cast<long long>(i));
            tavlo_data_set_string(program, "name", list.programs[i].c_str());
            tavlo_data_array_push_back(programs, program);
            tavlo_data_release(program);
        }
        tavlo_data_set_array(entry, "programs", programs);
        tavlo_data_array_release(programs);
        tavlo_data_array_push_back(lists, entry);
        tavlo_data_release(entry);
    }
    tavlo_data_set_array(answer, "lists", lists);
    tavlo_data_array_release(lists);
}

void answerSelectProgram(Vst3AudioData* d, tavlo_data_t* arguments, tavlo_data_t* answer) {
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    auto fail = [answer](const char* why) {
        tavlo_data_set_bool(answer, "ok", false);
        tavlo_data_set_string(answer, "error", why);
    };
    if (!plugin || !plugin->editController())
        return fail("no effect with an edit controller is loaded");
    const char* nameText = arguments ? tavlo_data_get_string(arguments, "name") : nullptr;
    const std::string name = nameText ? nameText : "";
    for (const EffectProgramList& list :
         readProgramLists(plugin->editController(), plugin->audioComponent())) {
        const auto found = std::find(list.programs.begin(), list.programs.end(), name);
        if (!list.hasParameter || found == list.programs.end())
            continue;
        if (!selectProgram(*plugin, list, int32_t(found - list.programs.begin())))
            return fail("the effect's controller refused the program");
        tavlo_data_set_bool(answer, "ok", true);
        return;
    }
    fail("the effect has no program of that name");
}
// The effect's editor, or the host's generic window for it (hiding one already hidden changes
// nothing): "hidden" says whether there was one to hide.
void answerHideEditor(Vst3AudioData* d, tavlo_data_t* answer) {
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    const bool present = plugin && (plugin->isEditorVisible() || plugin->hostEditor());
    if (present)
        plugin->hideEditor();
    tavlo_data_set_bool(answer, "hidden", present);
}
} // namespace

bool vst3Query(void* data, const char* request, tavlo_data_t* arguments, tavlo_data_t* answer) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::main);
    if (!request || !answer)
        return false;
    if (std::strcmp(request, "settings_keys") == 0) {
        answerSettingsKeys(answer);
        return true;
    }
    if (std::strcmp(request, "vst3_list_entry") == 0) {
        answerListEntry(arguments, answer);
        return true;
    }
    if (std::strcmp(request, "vst3_class_info") == 0) {
        answerClassInfo(arguments, answer);
        return true;
    }
    auto* d = static_cast<Vst3AudioData*>(data);
    if (!d)
        return false;
    // The requests about one filter instance, by name.
    using InstanceAnswer = void (*)(Vst3AudioData*, tavlo_data_t*, tavlo_data_t*);
    static const std::pair<const char*, InstanceAnswer> instanceRequests[] = {
        {"vst3_status",
         [](Vst3AudioData* f, tavlo_data_t*, tavlo_data_t* a) { answerStatus(f, a); }},
        {"vst3_parameters",
         [](Vst3AudioData* f, tavlo_data_t*, tavlo_data_t* a) { answerParameters(f, a); }},
        {"vst3_set_parameter", answerSetParameter},
        {"vst3_programs",
         [](Vst3AudioData* f, tavlo_data_t*, tavlo_data_t* a) { answerPrograms(f, a); }},
        {"vst3_select_program", answerSelectProgram},
        {"vst3_hide_editor",
         [](Vst3AudioData* f, tavlo_data_t*, tavlo_data_t* a) { answerHideEditor(f, a); }},
    };
    for (const auto& [name, answerRequest] : instanceRequests) {
        if (std::strcmp(request, name) == 0) {
            answerRequest(d, arguments, answer);
            return true;
        }
    }
    return false;
}

// The filter's property sheet: the effect list, the editor button, the side-chain source list,
// rescan, and the scanning / no-editor / failure lines. Main thread only.
#include <cstring>
#include <string>

#include <tavlo/tavlo.h>

#include "discovery/scanner_launcher.h"
#include "filter/editor_title.h"
#include "filter/embedded_editor_window.h"
#include "filter/settings_keys.h"
#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "hosting/vst3_plugin.h"
#include "locale/module_text.h"
#include "threads/thread_role.h"

namespace {

using settings_key::kFailure;
using settings_key::kNoView;
using settings_key::kOpenEditor;
using settings_key::kOpenGeneric;
using settings_key::kRescan;
using settings_key::kScanning;
constexpr const char* kPluginList = settings_key::kPlugin;
constexpr const char* kSidechainList = settings_key::kSidechainSource;
using settings_key::kFixedBlock;
using settings_key::kLinked;
using settings_key::kLoadPreset;
using settings_key::kSavePreset;
using settings_key::kScanProblem;

// d is dereferenced once plugin is known to be non-null, so a null d is harmless as long as it
// comes with a null plugin, which is how vst3GetProperties pairs them.
bool usable(const Vst3AudioData* d, const std::shared_ptr<VST3Plugin>& plugin) {
    return plugin && !d->hasFailedLoad();
}

// name identifies the row, so that a later refresh can find and remove it; key picks the locale
// text shown in it.
void addInfoLine(tavlo_properties_t* props, const char* name, const char* key,
                 tavlo_text_info_type type) {
    tavlo_property_t* line =
        tavlo_properties_add_text(props, name, moduleText(key), TAVLO_TEXT_INFO);
    tavlo_property_text_set_info_type(line, type);
}

// The text of a locale key with "{token}" replaced by a number.
std::string textWithNumber(const char* key, const char* token, long number) {
    // Works on a copy of the locale text and replaces the first occurrence of the token. With the
    // token "{count}" and number 2, "{count} linked" becomes "2 linked"; a text without the token
    // comes back unchanged, and the number is then not shown.
    std::string text = moduleText(key);
    const size_t at = text.find(token);
    if (at != std::string::npos)
        text.replace(at, std::strlen(token), std::to_string(number));
    return text;
}

// The line that says why the effect is not loaded: the scan's own reason when it gave the
// bundle up, else the general failure line. Replaces the lines of an earlier refresh.
void updateFailureLine(tavlo_properties_t* props, const Vst3AudioData* d) {
    // Both names are cleared before anything is added, because the reason can change between
    // refreshes of the same sheet: a general failure line must not stay beside a given-up line,
    // and neither may outlive a load that worked.
    for (const char* name : {kFailure, settings_key::kGivenUp}) {
        if (tavlo_properties_get(props, name))
            tavlo_properties_remove_by_name(props, name);
    }
    // A sheet without an instance passes a null d and gets no failure line.
    if (!d || !d->hasFailedLoad())
        return;
    // The local shared_ptr keeps the text alive until the line is built, even if the record's
    // pointer is replaced meanwhile.
    const std::shared_ptr<const std::string> givenUp = std::atomic_load(&d->givenUpText);
    if (!givenUp) {
        addInfoLine(props, kFailure, "VST3.Failure", TAVLO_TEXT_INFO_ERROR);
        return;
    }
    std::string text = moduleText("VST3.GivenUp");
    const size_t at = text.find("{reason}");
    if (at != std::string::npos)
        text.replace(at, std::strlen("{reason}"), *givenUp);
    else
        text += " (" + *givenUp + ")"; // a locale text without the token still gives the reason
    tavlo_property_t* line =
        tavlo_properties_add_text(props, settings_key::kGivenUp, text.c_str(), TAVLO_TEXT_INFO);
    tavlo_property_text_set_info_type(line, TAVLO_TEXT_INFO_ERROR);
}

// A null text means "no such line" and just removes the old one. An existing line is removed and
// added again rather than edited, so it moves to the end of the sheet on each refresh.
void replaceInfoLine(tavlo_properties_t* props, const char* name, const std::string* text) {
    if (tavlo_properties_get(props, name))
        tavlo_properties_remove_by_name(props, name);
    if (!text)
        return;
    tavlo_property_t* line = tavlo_properties_add_text(props, name, text->c_str(), TAVLO_TEXT_INFO);
    tavlo_property_text_set_info_type(line, TAVLO_TEXT_INFO_NORMAL);
}

// How the effect runs, when it is not simply one instance in 10 ms blocks: "Runs as N linked
// mono instances..." and "Runs in blocks of N frames...". The lines are (re)added at the end
// of the sheet, or removed.
void updateHowItRunsLines(tavlo_properties_t* props, const Vst3AudioData* d,
                          const std::shared_ptr<VST3Plugin>& plugin) {
    std::string linked, fixedBlock;
    const bool isLinked = plugin && plugin->instanceCount() > 1;
    // d->blockFrames is 10 ms at the output sample rate, as set in vst3Create: 48000 * 10 / 1000 =
    // 480 frames. An effect running in blocks of 480 gets no line then, while one running in
    // blocks of 1024 gets a line with 1024. The cast makes both sides the same unsigned type.
    const bool isFixedBlock = plugin && uint64_t(plugin->blockFrames()) != d->blockFrames;
    if (isLinked)
        linked = textWithNumber("VST3.Linked", "{count}", plugin->instanceCount());
    if (isFixedBlock)
        fixedBlock = textWithNumber("VST3.FixedBlock", "{frames}", plugin->blockFrames());
    // Both calls run whether or not their condition holds, since the null case is what takes away
    // a line left by the previously loaded effect.
    replaceInfoLine(props, kLinked, isLinked ? &linked : nullptr);
    replaceInfoLine(props, kFixedBlock, isFixedBlock ? &fixedBlock : nullptr);
}

// What addSidechainCandidate needs, passed through the enumeration's untyped pointer. It lives on
// the stack of pluginSelectionModified, so it is valid just for the duration of the
// tavlo_enum_sources call.
struct SidechainCandidates {
    tavlo_property_t* list;
    tavlo_source_t* parent;
};

} // namespace

// Called once per source by tavlo_enum_sources. The source that carries this filter is left out,
// so it cannot be picked as its own side-chain, and so are sources without the audio output flag.
// The name serves as both label and stored value. Skipped sources return true as well, so the
// enumeration goes on.
bool addSidechainCandidate(void* param, tavlo_source_t* source) {
    auto* candidates = static_cast<SidechainCandidates*>(param);
    if (source != candidates->parent &&
        (tavlo_source_get_output_flags(source) & TAVLO_SOURCE_AUDIO)) {
        const char* name = tavlo_source_get_name(source);
        tavlo_property_list_add_string(candidates->list, name, name);
    }
    return true;
}

// Refreshes an existing sheet in place after the effect list changed. It ignores the settings it
// is handed and goes by the record, so the rows describe the effect loaded at this moment rather
// than the entry just picked.
bool pluginSelectionModified(void* priv, tavlo_properties_t* props, tavlo_property_t*,
                             tavlo_data_t*) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::main);
    auto* d = static_cast<Vst3AudioData*>(priv);
    if (!d)
        return false;
    // Holding a reference keeps the effect alive to the end of the callback, even if the settings
    // thread takes it out of the record in the meantime.
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    const bool canUse = usable(d, plugin);

    // Without an editor of its own the effect's button opens the generic window.
    tavlo_property_set_visible(tavlo_properties_get(props, kOpenEditor), canUse);
    // Hidden for an effect without an editor, because the main editor button then opens the same
    // generic window.
    tavlo_property_set_visible(tavlo_properties_get(props, kOpenGeneric), canUse && !d->noView);

    // This row depends on side-chain support and on the load not having failed, not on canUse.
    tavlo_property_t* sidechain = tavlo_properties_get(props, kSidechainList);
    if (!d->sidechainSupported || d->hasFailedLoad()) {
        tavlo_property_set_visible(sidechain, false);
    } else {
        SidechainCandidates candidates{sidechain, tavlo_filter_get_parent(d->source)};
        // The same list is refilled on each refresh; without clearing it first, the sources would
        // be listed again below the old entries. "none" is added first, so it stays above the
        // sources.
        tavlo_property_list_clear(sidechain);
        tavlo_property_list_add_string(sidechain, moduleText("None"), "none");
        tavlo_enum_sources(addSidechainCandidate, &candidates);
        tavlo_property_set_visible(sidechain, true);
    }

    tavlo_property_set_visible(tavlo_properties_get(props, kNoView), canUse && d->noView);
    tavlo_property_set_visible(tavlo_properties_get(props, kLoadPreset), canUse);
    tavlo_property_set_visible(tavlo_properties_get(props, kSavePreset), canUse);
    updateHowItRunsLines(props, d, plugin);
    updateProgramList(props, d, plugin, canUse);

    // Comes after the lines on how the effect runs, which are also appended, so a failure line
    // ends up last in the sheet.
    updateFailureLine(props, d);
    return true;
}

// Toggles the window: a click opens the effect's editor or hides it if it is showing. With noView
// set, the generic window is toggled in the same way instead.
bool openEditorClicked(tavlo_properties_t*, tavlo_property_t*, void* data) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::main);
    auto* d = static_cast<Vst3AudioData*>(data);
    if (!d)
        return false;
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    if (!plugin || d->hasFailedLoad())
        return false;
    if (d->noView) {
        toggleGenericEditor(d, plugin);
        return true;
    }
    // A window the user closed with its close button is still marked visible.
    plugin->forgetEditorClosedByUser();
    // Has to be asked after the stale mark is cleared. Otherwise the first click after the user
    // closed the window would go to hideEditor, and it would take a second click to open it again.
    if (plugin->isEditorVisible())
        plugin->hideEditor();
    else
        plugin->openEditor(editorTitle(d, plugin->name()), makeEmbeddedEditorWindow);
    return true;
}

// Does the same as the editor button's noView branch, but for effects that do have their own
// editor.
bool genericEditorClicked(tavlo_properties_t*, tavlo_property_t*, void* data) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::main);
    auto* d = static_cast<Vst3AudioData*>(data);
    if (!d || d->hasFailedLoad())
        return false;
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    if (!plugin)
        return false;
    toggleGenericEditor(d, plugin);
    return true;
}

// Starts a scan and, while it runs, puts the open sheet into the state vst3GetProperties builds
// during a scan: list and rescan button disabled, scanning line shown. Nothing here enables them
// again; a sheet built after scanFinished turns true has both enabled.
bool rescanClicked(tavlo_properties_t* props, tavlo_property_t*, void* data) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::main);
    auto* d = static_cast<Vst3AudioData*>(data);
    if (!d)
        return false;
    if (!rescanPlugins(d->source))
        return false; // a scan is already running
    if (scanFinished.load(std::memory_order_acquire))
        return true; // nothing to scan, or the scan is already over
    tavlo_property_set_enabled(tavlo_properties_get(props, kPluginList), false);
    tavlo_property_set_enabled(tavlo_properties_get(props, kRescan), false);
    // The line may already be there from when the sheet was built or from an earlier click, so it
    // is not added twice.
    if (!tavlo_properties_get(props, kScanning))
        addInfoLine(props, kScanning, "VST3.Scanning", TAVLO_TEXT_INFO_ERROR);
    return true;
}

// Builds the whole sheet. Rows that do not apply yet are created hidden rather than left out,
// because pluginSelectionModified looks them up by name and merely switches their visibility. data
// may be null, and the rows are then built without an effect.
tavlo_properties_t* vst3GetProperties(void* data) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::main);
    auto* d = static_cast<Vst3AudioData*>(data);
    tavlo_properties_t* props = tavlo_properties_create();

    tavlo_property_t* list =
        tavlo_properties_add_list(props, kPluginList, moduleText("VST3.Plugin"),
                                  TAVLO_COMBO_TYPE_LIST, TAVLO_COMBO_FORMAT_STRING);
    tavlo_property_list_add_string(list, moduleText("VST3.Select"), "");

    // Read once, so the offered effects and the rescan button agree.
    const bool finished = scanFinished.load(std::memory_order_acquire);
    if (finished) {
        // Without a snapshot the list holds just the "select" entry. The shared_ptr keeps the
        // entries alive while they are read.
        if (std::shared_ptr<const VST3PluginList> plugins = pluginListSnapshot()) {
            for (const VST3PluginInfo& entry : plugins->entries) {
                if (!entry.isFX)
                    continue; // instruments are never offered
                std::string label = entry.name;
                // Tells apart effects that come from one path: an entry "Delay" whose pluginName
                // is "Suite" is shown as "Delay (Suite)" once the count for its path reaches 2.
                // The stored value is the id, so a changed label does not affect a saved
                // selection.
                if (plugins->countForPath(entry.path) >= 2)
                    label += " (" + entry.pluginName + ")";
                tavlo_property_list_add_string(list, label.c_str(), entry.id.c_str());
            }
            if (!plugins->problem.empty()) {
                // The last scan failed; the list offered is the last good one.
                // Or the last scan's list, which could not be saved.
                const std::string text =
                    std::string(
                        moduleText(plugins->unsaved ? "VST3.ListUnsaved" : "VST3.ScanFailed")) +
                    " (" + plugins->problem + ")";
                tavlo_property_t* line =
                    tavlo_properties_add_text(props, kScanProblem, text.c_str(), TAVLO_TEXT_INFO);
                tavlo_property_text_set_info_type(line, TAVLO_TEXT_INFO_WARNING);
            }
        }
    } else {
        tavlo_property_set_enabled(list, false);
        addInfoLine(props, kScanning, "VST3.Scanning", TAVLO_TEXT_INFO_ERROR);
    }

    // Without an instance the sheet offers only the list; it touches no effect.
    std::shared_ptr<VST3Plugin> plugin = d ? std::atomic_load(&d->plugin) : nullptr;
    const bool canUse = d && usable(d, plugin);

    tavlo_property_t* editor = tavlo_properties_add_button2(
        props, kOpenEditor, moduleText("VST3.Button"), openEditorClicked, nullptr);
    tavlo_property_set_visible(editor, canUse);
    tavlo_property_set_visible(tavlo_properties_add_button2(props, kOpenGeneric,
                                                            moduleText("VST3.GenericButton"),
                                                            genericEditorClicked, d),
                               canUse && !d->noView);

    // Added without entries; pluginSelectionModified fills it with sources.
    tavlo_property_t* sidechain =
        tavlo_properties_add_list(props, kSidechainList, moduleText("VST3.SidechainSource"),
                                  TAVLO_COMBO_TYPE_LIST, TAVLO_COMBO_FORMAT_STRING);
    tavlo_property_set_visible(sidechain, d && !d->hasFailedLoad());

    // With a null d the callback returns false before it touches the sheet.
    tavlo_property_set_modified_callback2(list, pluginSelectionModified, d);

    tavlo_property_t* noView =
        tavlo_properties_add_text(props, kNoView, moduleText("VST3.NOGUI"), TAVLO_TEXT_INFO);
    tavlo_property_text_set_info_type(noView, TAVLO_TEXT_INFO_WARNING);
    tavlo_property_set_visible(noView, canUse && d->noView);

    // Presets need a loaded effect; the buttons get the instance as their private pointer.
    tavlo_property_set_visible(tavlo_properties_add_button2(props, kLoadPreset,
                                                            moduleText("VST3.LoadPreset"),
                                                            loadPresetClicked, d),
                               canUse);
    tavlo_property_set_visible(tavlo_properties_add_button2(props, kSavePreset,
                                                            moduleText("VST3.SavePreset"),
                                                            savePresetClicked, d),
                               canUse);

    // Creates the program list on this first call; later calls from pluginSelectionModified find
    // it by name and refill it. The guard matters because d becomes the list's callback data.
    if (d)
        updateProgramList(props, d, plugin, canUse);

    tavlo_property_t* rescan =
        tavlo_properties_add_button2(props, kRescan, moduleText("VST3.Rescan"), rescanClicked, d);
    // Uses the value read at the top. A second read could see the scan finish in between, leaving
    // the button enabled beside a disabled, empty effect list.
    tavlo_property_set_enabled(rescan, finished);
    if (d)
        updateHowItRunsLines(props, d, plugin);

    // Needs no guard, since it accepts a null d.
    updateFailureLine(props, d);
    return props;
}

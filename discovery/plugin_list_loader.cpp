#include <algorithm>
#include <string>
#include <unordered_map>

#include <tavlo/base.h>

#include "discovery/plugin_list_file.h"
#include "discovery/scanner_launcher.h"
#include "discovery/scanner_state.h"
#include "tavlo/text/line_escape.h"

namespace {

// Two bundles claiming one class id is a packaging fault of one of them; the lookup then
// prefers the bundle a filter was saved with, and names stay apart by their paths.
void warnAboutDuplicateIds(const VST3PluginList& list) {
    std::unordered_map<std::string_view, const VST3PluginInfo*> firstById;
    for (const VST3PluginInfo& info : list.entries) {
        auto [first, inserted] = firstById.emplace(info.id, &info);
        if (!inserted && first->second->path != info.path) {
            tavlo_log(TAVLO_LOG_WARNING, "[VST3 Scanner] Class id %s is claimed by %s and %s",
                      info.id.c_str(), first->second->path.c_str(), info.path.c_str());
        }
    }
}


} // namespace

// Only effects are offered, so only effects are listed in the log; a debug line per effect
// says where its bundle is, for whoever reads the log to find it.
void scanner_state::logAvailablePlugins(const VST3PluginList& list) {
    tavlo_log(TAVLO_LOG_INFO, "[VST3 Scanner] Available plugins:");
    for (const VST3PluginInfo& info : list.entries) {
        if (!info.isFX)
            continue;
        tavlo_log(TAVLO_LOG_INFO, "[VST3 Scanner]   %s", info.name.c_str());
        tavlo_log(TAVLO_LOG_DEBUG, "[VST3 Scanner] Effect %s in %s", info.id.c_str(),
                  tavlo::escapeLine(info.path).c_str());
    }
    for (const SkippedBundle& skipped : list.skipped) {
        tavlo_log(TAVLO_LOG_WARNING, "[VST3 Scanner] Skipped %s: %s", tavlo::escapeLine(skipped.path).c_str(),
                  skipped.reason.c_str());
    }
    warnAboutDuplicateIds(list);
}

bool loadPluginList(VST3PluginList& list) {
    return loadPluginListFrom(list, scanner_state::launcher.listFilePath);
}

bool loadPluginListFrom(VST3PluginList& list, const std::string& path) {
    std::optional<PluginListContents> contents;
    if (!path.empty())
        contents = readPluginListContents(path);
    if (!contents) {
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Failed to load VST3 list");
        return false;
    }

    list.entries.clear();
    list.pathCount.clear();
    list.entries.reserve(contents->entries.size());
    for (VST3PluginInfo& info : contents->entries) {
        ++list.pathCount[info.path];
        list.entries.push_back(std::move(info));
    }
    std::sort(list.entries.begin(), list.entries.end(), pluginListLess);
    list.skipped = std::move(contents->skipped);
    if (!contents->unsavedReason.empty()) {
        list.unsaved = true;
        list.problem = "the plug-in list could not be saved: " + contents->unsavedReason;
    }
    scanner_state::logAvailablePlugins(list);
    return true;
}

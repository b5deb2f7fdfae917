#pragma once
// The module's in-memory plug-in list.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "discovery/plugin_info.h"
#include "discovery/plugin_list_file.h"

// Built by the scanner reader, then published immutable (see scanner_launcher.h).
struct VST3PluginList {
    std::vector<VST3PluginInfo> entries;               // in pluginListLess order
    std::unordered_map<std::string, size_t> pathCount; // bundle path -> entries with it
    std::vector<SkippedBundle> skipped;                // bundles the scanner gave up, by path
    // Why this list is not the result of the last scan (that scan failed and this is the
    // last good list), or empty.
    std::string problem;
    // This is the last scan's list, but the configuration folder did not take it: it holds
    // for this run only, and problem says why it was not saved.
    bool unsaved = false;

    // First entry whose id equals classId byte for byte (case-sensitive), or null. Any thread
    // holding the list.
    const VST3PluginInfo* findById(std::string_view classId) const {
        for (const VST3PluginInfo& info : entries) {
            if (info.id == classId)
                return &info;
        }
        return nullptr;
    }

    // Like findById, but when several bundles claim the id, the one at preferredPath wins, so
    // a filter keeps the bundle it was saved with. Any thread holding the list.
    const VST3PluginInfo* findById(std::string_view classId, std::string_view preferredPath) const {
        const VST3PluginInfo* first = nullptr;
        for (const VST3PluginInfo& info : entries) {
            if (info.id != classId)
                continue;
            if (!preferredPath.empty() && info.path == preferredPath)
                return &info;
            if (!first)
                first = &info;
        }
        return first;
    }

    // Entries sharing the bundle path (0 for an unknown path). Any thread holding the list.
    size_t countForPath(const std::string& path) const {
        auto found = pathCount.find(path);
        return found == pathCount.end() ? 0 : found->second;
    }
};

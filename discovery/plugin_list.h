#pragma once
// The module's in-memory plug-in list.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "discovery/plugin_info.h"

// Built by the scanner reader, then published immutable (see scanner_launcher.h).
struct VST3PluginList {
    std::vector<VST3PluginInfo> entries;               // in pluginListLess order
    std::unordered_map<std::string, size_t> pathCount; // bundle path -> entries with it

    // First entry whose id equals classId byte for byte (case-sensitive), or null. Any thread
    // holding the list.
    const VST3PluginInfo* findById(std::string_view classId) const {
        for (const VST3PluginInfo& info : entries) {
            if (info.id == classId)
                return &info;
        }
        return nullptr;
    }

    // Entries sharing the bundle path (0 for an unknown path). Any thread holding the list.
    size_t countForPath(const std::string& path) const {
        auto found = pathCount.find(path);
        return found == pathCount.end() ? 0 : found->second;
    }
};

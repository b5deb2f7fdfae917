/*
 * Resolves a class id to a bundle path and name, waiting on the plug-in list only when the stored
 * path cannot serve.
 */
#include "filter/plugin_lookup.h"

#include <filesystem>
#include <system_error>

#include "discovery/scanner_launcher.h"

namespace {

bool usablePath(const std::string& path) {
    std::error_code error;
    // The error_code overload reports a failed file query as false instead of throwing.
    return !path.empty() && std::filesystem::exists(path, error);
}

} // namespace

bool findPluginInList(const std::string& classId, const std::string& storedPath,
                      PluginLocation& location) {
    if (!pluginListSnapshot() && !usablePath(storedPath))
        waitForPluginList(kPluginListPatience);
    std::optional<VST3PluginInfo> entry = findPluginByClassId(classId, storedPath);
    if (!entry)
        return false;
    location.path = entry->path;
    location.name = entry->name;
    return true;
}

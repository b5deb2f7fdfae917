#include "filter/plugin_lookup.h"

#include "discovery/scanner_launcher.h"

bool findPluginInList(const std::string& classId, PluginLocation& location) {
    std::optional<VST3PluginInfo> entry = findPluginByClassId(classId);
    if (!entry)
        return false;
    location.path = entry->path;
    location.name = entry->name;
    return true;
}

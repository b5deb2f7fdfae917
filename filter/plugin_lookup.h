#pragma once
// Where update finds an effect's bundle: the module's plug-in list, by class id.
#include <chrono>
#include <string>

struct PluginLocation {
    std::string path;
    std::string name;
};

// How long update waits for a running scan when the stored bundle path is of no use.
inline constexpr std::chrono::seconds kPluginListPatience{30};

// Settings thread. True with the list entry whose id equals classId byte for byte (the one at
// storedPath when several bundles claim the id), when a finished scan's list is available;
// false when no entry matches. While a scan runs and storedPath is empty or names nothing, it
// waits (at most kPluginListPatience) for the scan to publish its list, so a filter created
// during the scan still finds its effect; with a usable storedPath it does not wait.
bool findPluginInList(const std::string& classId, const std::string& storedPath,
                      PluginLocation& location);

#pragma once
// Where update finds an effect's bundle: the module's plug-in list, by class id.
#include <string>

struct PluginLocation {
    std::string path;
    std::string name;
};

// Settings thread. True with the first list entry whose id equals classId byte for byte, when
// a finished scan's list is available; false while a scan runs or when no entry matches.
bool findPluginInList(const std::string& classId, PluginLocation& location);

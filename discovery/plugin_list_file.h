#pragma once
// The plug-in list file vst3list.json: written by the scanner after a successful scan, read
// back by the scanner as its cache and by the module as the list it offers.
#include <optional>
#include <string>
#include <vector>

#include "discovery/plugin_info.h"

// File name inside the module's configuration folder.
inline constexpr const char* kPluginListFileName = "vst3list.json";

// Reads the list at path (or its ".bak" backup). Entries are returned in file order after the
// entry check: an empty path or a path where nothing exists is dropped silently; a path whose
// status cannot be read is dropped with an error line. Nothing when neither file gives an
// object or the object has no "plugins" array. Any thread.
std::optional<std::vector<VST3PluginInfo>> readPluginList(const std::string& listPath);

// Writes entries in the given order, atomically (temporary ".tmp", previous file kept as
// ".bak"). False when the write failed. Any thread (the scanner's only thread).
bool writePluginList(const std::string& listPath, const std::vector<VST3PluginInfo>& entries);

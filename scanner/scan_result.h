#pragma once
// The scanner's state: the list it is building.
#include <vector>

#include "discovery/plugin_info.h"

// The class reader appends to result; the main flow clears, merges, sorts and writes it.
// Scanner thread (the program has one).
struct VST3Scanner {
    std::vector<VST3PluginInfo> result;
};

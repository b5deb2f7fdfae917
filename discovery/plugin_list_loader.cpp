#include <algorithm>

#include <tavlo/base.h>
#include <tavlo/module.h>

#include "discovery/plugin_list_file.h"
#include "discovery/scanner_launcher.h"
#include "discovery/scanner_state.h"
#include "module/module_state.h"

// Only effects are offered, so only effects are listed in the log.
void scanner_state::logAvailablePlugins(const VST3PluginList& list) {
    tavlo_log(TAVLO_LOG_INFO, "[VST3 Scanner] Available plugins:");
    for (const VST3PluginInfo& info : list.entries) {
        if (info.isFX)
            tavlo_log(TAVLO_LOG_INFO, "[VST3 Scanner]   %s", info.name.c_str());
    }
}

bool loadPluginList(VST3PluginList& list) {
    char* listPath = tavlo_module_get_config_path(orvaneModuleHandle(), kPluginListFileName);
    if (!listPath) {
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Failed to load VST3 list");
        return false;
    }
    std::optional<std::vector<VST3PluginInfo>> entries = readPluginList(listPath);
    tavlo_free(listPath);
    if (!entries) {
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Failed to load VST3 list");
        return false;
    }

    list.entries.clear();
    list.pathCount.clear();
    list.entries.reserve(entries->size());
    for (VST3PluginInfo& info : *entries) {
        ++list.pathCount[info.path];
        list.entries.push_back(std::move(info));
    }
    std::sort(list.entries.begin(), list.entries.end(), pluginListLess);
    scanner_state::logAvailablePlugins(list);
    return true;
}

#include "scanner/scan_cache.h"

#include "discovery/bundle_search.h"
#include "discovery/plugin_list_file.h"
#include "scanner/class_reader.h"

std::optional<BundleCache> loadCache(const std::string& listPath) {
    std::optional<std::vector<VST3PluginInfo>> entries = readPluginList(listPath);
    if (!entries)
        return std::nullopt;
    BundleCache cache;
    for (VST3PluginInfo& info : *entries) {
        CachedBundle& bundle = cache[info.path];
        if (bundle.path.empty())
            bundle.path = info.path;
        bundle.discardable = bundle.discardable || info.discardable;
        bundle.entries.push_back(std::move(info));
    }
    return cache;
}

void reconcileCache(BundleCache& cache, VST3Scanner& scanner) {
    const auto found = findVST3Bundles();
    for (auto it = cache.begin(); it != cache.end();) {
        // Something may still exist at the path, but the search no longer reports it.
        if (found.count(it->first) == 0)
            it = cache.erase(it);
        else
            ++it;
    }
    for (const std::string& path : found) {
        if (cache.count(path) == 0)
            scanBundle(scanner, path);
    }
}

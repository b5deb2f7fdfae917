#pragma once
// The previous plug-in list as the scanner's cache: a bundle whose path is found again is
// taken from it without being read, unless its entries say discardable.
// Scanner thread.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "scanner/scan_result.h"

// What the previous list says about one bundle.
struct CachedBundle {
    std::string path;
    bool discardable = false;            // some entry of the bundle is discardable: read it again
    std::vector<VST3PluginInfo> entries; // in file order
};

// Keyed by the exact bundle path text.
using BundleCache = std::unordered_map<std::string, CachedBundle>;

// The list at listPath grouped by bundle; nothing when there is no usable list (then every
// bundle is scanned).
std::optional<BundleCache> loadCache(const std::string& listPath);

// Drops bundles no longer found and scans the found bundles the cache has nothing for,
// appending their entries to scanner.result. Throws what findVST3Bundles and the bundles'
// code throw.
void reconcileCache(BundleCache& cache, VST3Scanner& scanner);

#pragma once
// The previous plug-in list as the scanner's cache, and the scan of every bundle found against
// it: a bundle whose binary is unchanged (same modification time and size) is taken from the
// cache without being read, unless its entries say discardable; a bundle given up before is
// not read again until it changes. Scanner thread.
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "discovery/plugin_list_file.h"
#include "scanner/in_flight_record.h"
#include "scanner/scan_options.h"
#include "scanner/scan_result.h"

// What the previous list says about one bundle.
struct CachedBundle {
    std::string path;
    bool discardable = false;            // some entry of the bundle is discardable: read it again
    std::vector<VST3PluginInfo> entries; // in file order
    BundleStamp stamp;                   // unknown for a list written before stamps were kept
};

// Keyed by the exact bundle path text. A bundle read before that gave no entry is here too
// (with its stamp), so that it is not read again while unchanged.
using BundleCache = std::unordered_map<std::string, CachedBundle>;

struct ScanCache {
    BundleCache bundles;
    std::unordered_map<std::string, SkippedBundle> skipped; // by path
    // Cached bundles that hold other cached bundles (a bundle nested in a bundle): the walk
    // goes on into these even when they are unchanged.
    std::unordered_set<std::string> holdingBundles;
};

// The list at listPath grouped by bundle; nothing when there is no usable list (then every
// bundle is scanned). The list is taken as written: scanFoundBundles drops what the bundle
// walk no longer finds.
std::optional<ScanCache> loadCache(const std::string& listPath);
ScanCache cacheFromContents(const PluginListContents& contents);

// Every bundle found under the search roots, with its binary's stamp as it is now.
using FoundBundles = std::unordered_map<std::string, BundleStamp>;

// The bundle walk against the cache: one look at each bundle's binary for its stamp, and no
// look inside a bundle that the cache holds (listed or given up) with that very stamp, since
// its entries are reused as they stand. Without a cache every bundle is walked into.
FoundBundles findBundles(const ScanCache* cache);

// The new list: for every bundle found, its cached entries when unchanged, else what its code
// says in a loader child, which also probes each audio class; bundles given up are logged and
// recorded in skipped. Entries sorted with pluginListLess, skipped sorted by path. With a
// record, the bundles a dead scanner left in it are loaded first, one at a time, and one it
// was loading alone is given up (unless options.rescan); the record names what loads now.
// Cached bundles not found are dropped, with the entry check's error line where their path
// cannot be examined.
PluginListContents scanFoundBundles(const FoundBundles& found, const ScanCache* cache,
                                    const ScanOptions& options, InFlightRecord* record = nullptr);

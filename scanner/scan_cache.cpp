#include "scanner/scan_cache.h"

#include <algorithm>

#include <tavlo/base.h>

#include "discovery/bundle_search.h"
#include "scanner/bundle_stamp.h"
#include "scanner/class_reader.h"
#include "scanner/isolated_load.h"
#include "scanner/protocol_channel.h"

namespace {

// Every bundle path that path lies below, as the bundle test names them (an element with the
// extension ".vst3").
void noteHoldingBundles(const std::string& path, std::unordered_set<std::string>& holding) {
    // Cuts the path at each slash after the first character, so the path itself is not tested:
    // "/a/X.vst3/Contents/Y.vst3" gives "/a", "/a/X.vst3" and "/a/X.vst3/Contents", of which only
    // the second is noted.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string outer = path.substr(0, slash);
        // The length test also keeps the index size() - 6 in range; an element named just ".vst3"
        // has a slash there and does not count.
        if (outer.size() > 5 && outer.compare(outer.size() - 5, 5, ".vst3") == 0 &&
            outer[outer.size() - 6] != '/')
            holding.insert(outer);
    }
}

// The cache holds the bundle with this stamp, listed or given up.
bool isUnchanged(const ScanCache& cache, const std::string& path, const BundleStamp& stamp) {
    auto cached = cache.bundles.find(path);
    if (cached != cache.bundles.end() && cached->second.stamp == stamp)
        return true;
    auto skipped = cache.skipped.find(path);
    return skipped != cache.skipped.end() && skipped->second.stamp == stamp;
}

} // namespace

std::optional<ScanCache> loadCache(const std::string& listPath) {
    std::optional<PluginListContents> contents = readPluginListAsWritten(listPath);
    if (!contents)
        return std::nullopt;
    return cacheFromContents(*contents);
}

ScanCache cacheFromContents(const PluginListContents& contents) {
    ScanCache cache;
    for (const VST3PluginInfo& info : contents.entries) {
        CachedBundle& bundle = cache.bundles[info.path];
        if (bundle.path.empty())
            bundle.path = info.path;
        bundle.discardable = bundle.discardable || info.discardable;
        bundle.entries.push_back(info);
    }
    for (const auto& [path, stamp] : contents.stamps) {
        CachedBundle& bundle = cache.bundles[path];
        bundle.path = path;
        // A damaged bundle keeps an unknown stamp: it is read again.
        if (contents.damagedBundles.count(path) == 0)
            bundle.stamp = stamp;
    }
    for (const SkippedBundle& skipped : contents.skipped)
        cache.skipped[skipped.path] = skipped;
    for (const auto& [path, bundle] : cache.bundles)
        noteHoldingBundles(path, cache.holdingBundles);
    for (const auto& [path, skipped] : cache.skipped)
        noteHoldingBundles(path, cache.holdingBundles);
    return cache;
}

FoundBundles findBundles(const ScanCache* cache) {
    FoundBundles found;
    // Every path the walk returns is one of found's keys already.
    findVST3Bundles(
        [&](const std::string& path, int folderFd, const char* name) {
            const BundleStamp stamp = currentBundleStamp(folderFd, name);
            found[path] = stamp;
            // True sends the walk inside the bundle. Without the last test a cached bundle nested
            // in an unchanged one would be missing from found, and the scan would drop its
            // entries.
            return !cache || !isUnchanged(*cache, path, stamp) ||
                   cache->holdingBundles.count(path) > 0;
        },
        printProgress);
    return found;
}

namespace {

struct PendingLoad {
    std::string path;
    BundleStamp stamp;
    // The bundle's entries from its module information, which name its classes; the loader
    // child adds what it learnt about them.
    std::vector<VST3PluginInfo> fromInfo;
};

std::string upperHex(std::string id) {
    for (char& c : id) {
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return id;
}

// The module information's entries with the traits of the loaded classes of the same id (a
// CID may be written in lower case there). A class the loaded factory does not have is kept
// as its module information names it, marked as one that cannot be set up.
std::vector<VST3PluginInfo> withLoadedTraits(std::vector<VST3PluginInfo> fromInfo,
                                             const std::vector<VST3PluginInfo>& loaded) {
    for (VST3PluginInfo& entry : fromInfo) {
        const std::string id = upperHex(entry.id);
        entry.traits = {};
        entry.traits.probed = true;
        entry.traits.probeError = "the bundle's factory has no such class";
        for (const VST3PluginInfo& other : loaded) {
            if (other.id == id) {
                entry.traits = other.traits;
                break;
            }
        }
    }
    return fromInfo;
}

void append(std::vector<VST3PluginInfo>& to, const std::vector<VST3PluginInfo>& entries) {
    to.insert(to.end(), entries.begin(), entries.end());
}

// Cached bundles the walk did not find lose their entries; the entry check says why when
// their path cannot even be examined (a folder on the way lost its permissions, say).
void reportVanished(const ScanCache& cache, const FoundBundles& found) {
    for (const auto& [path, bundle] : cache.bundles) {
        // Called for its log line alone, the result is not used. Bundles without entries lose
        // nothing and are passed over.
        if (!bundle.entries.empty() && found.count(path) == 0)
            pathPassesEntryCheck(path);
    }
}

void takeVerdict(const LoadVerdict& verdict, const PendingLoad& load, PluginListContents& next) {
    const BundleStamp& stamp = load.stamp;
    switch (verdict.kind) {
    case LoadVerdict::Kind::Listed:
        if (!load.fromInfo.empty())
            append(next.entries, withLoadedTraits(load.fromInfo, verdict.entries));
        else
            append(next.entries, verdict.entries);
        next.stamps[verdict.path] = stamp;
        break;
    case LoadVerdict::Kind::GivenUp:
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Skipped %s: %s", verdict.path.c_str(),
                  verdict.reason.c_str());
        next.skipped.push_back({verdict.path, verdict.reason, stamp});
        break;
    case LoadVerdict::Kind::NotLoaded:
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Could not read %s: %s", verdict.path.c_str(),
                  verdict.reason.c_str());
        break;
    }
}

// Two looks at a bundle found the same binary; unknown twice counts as the same.
bool sameBinary(const BundleStamp& a, const BundleStamp& b) {
    return a.mtimeNs == b.mtimeNs && a.size == b.size;
}

// A bundle is read again at most this often when its binary keeps changing under the read;
// then it is recorded with an unknown stamp, so the next scan reads it once more.
constexpr int kRereadsWhileChanging = 2;

} // namespace

PluginListContents scanFoundBundles(const FoundBundles& found, const ScanCache* cache,
                                    const ScanOptions& options, InFlightRecord* record) {
    PluginListContents next;
    std::vector<PendingLoad> pending;
    if (cache)
        reportVanished(*cache, found);

    // Sorted, so that loads and log lines come in a stable order.
    std::vector<const FoundBundles::value_type*> bundles;
    bundles.reserve(found.size());
    for (const FoundBundles::value_type& bundle : found)
        bundles.push_back(&bundle);
    std::sort(bundles.begin(), bundles.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* bundle : bundles) {
        const std::string& path = bundle->first;
        const BundleStamp& stamp = bundle->second;
        printProgress();
        if (cache) {
            auto cached = cache->bundles.find(path);
            if (cached != cache->bundles.end() && cached->second.stamp == stamp) {
                next.stamps[path] = stamp;
                if (cached->second.discardable)
                    pending.push_back({path, stamp, {}}); // its code alone knows its classes
                else
                    append(next.entries, cached->second.entries);
                continue;
            }
            auto skipped = cache->skipped.find(path);
            if (skipped != cache->skipped.end() && skipped->second.stamp == stamp) {
                next.skipped.push_back(skipped->second);
                continue;
            }
        }
        // Even a bundle whose module information lists its classes is loaded: its code must
        // have run in a loader child before a host loads it, and only the loaded classes tell
        // how they run. Its classes are still the ones its module information names.
        VST3Scanner fromInfo;
        ModuleInfoResult info;
        BundleStamp before = stamp;
        for (int attempt = 0;; ++attempt) {
            fromInfo.result.clear();
            info = readModuleInfoClasses(fromInfo, path);
            const BundleStamp after = currentBundleStamp(path);
            if (sameBinary(before, after))
                break;
            before = attempt < kRereadsWhileChanging ? after : BundleStamp{};
            if (attempt >= kRereadsWhileChanging)
                break;
        }
        if (info.outcome == ModuleInfoOutcome::Read && info.appended > 0)
            pending.push_back({path, before, std::move(fromInfo.result)});
        else
            pending.push_back({path, before, {}});
    }

    // Suspects first and alone, so that a bundle that takes the scanner down is found out. A
    // suspect is given up only when the scanner died while it was loading alone as a suspect:
    // the first death may have come from outside (a kill of the scanner or of the host).
    const std::vector<std::string> leftBehind =
        record ? record->leftBehind() : std::vector<std::string>();
    const bool shownToBeTheCause =
        record && record->leftWhileRetrying() && leftBehind.size() == 1 && !options.rescan;
    std::vector<PendingLoad> suspects, others;
    for (PendingLoad& load : pending) {
        const bool suspect =
            std::find(leftBehind.begin(), leftBehind.end(), load.path) != leftBehind.end();
        if (suspect && shownToBeTheCause) {
            const std::string reason = "ended the scanner while it was loaded";
            tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Skipped %s: %s", load.path.c_str(),
                      reason.c_str());
            next.skipped.push_back({load.path, reason, load.stamp});
        } else {
            if (suspect)
                tavlo_log(TAVLO_LOG_WARNING,
                          "[VST3 Scanner] The last scan ended while %s was loading; loading it "
                          "again on its own",
                          load.path.c_str());
            (suspect ? suspects : others).push_back(std::move(load));
        }
    }
    IsolationLimits alone = options.limits;
    alone.jobs = 1;
    // Loads whose binary changed while they were read, to be read again with the new stamp.
    std::vector<PendingLoad> changed;
    auto loadAll = [&](const std::vector<PendingLoad>& loads, const IsolationLimits& limits,
                       bool retrying, bool lastRound) {
        std::vector<std::string> loadPaths;
        for (const PendingLoad& load : loads)
            loadPaths.push_back(load.path);
        InFlightChanged noteLoading;
        if (record)
            noteLoading = [record, retrying](const std::vector<std::string>& loading) {
                record->set(loading, retrying);
            };
        const std::vector<LoadVerdict> verdicts =
            loadBundlesIsolated(loadPaths, limits, noteLoading);
        for (size_t index = 0; index < verdicts.size(); ++index) {
            const BundleStamp after = currentBundleStamp(loads[index].path);
            if (sameBinary(after, loads[index].stamp) ||
                verdicts[index].kind == LoadVerdict::Kind::NotLoaded) {
                takeVerdict(verdicts[index], loads[index], next);
            } else if (lastRound) {
                PendingLoad unknown = loads[index];
                unknown.stamp = BundleStamp{}; // trusted by no later scan
                takeVerdict(verdicts[index], unknown, next);
            } else {
                // Read again from its code: what its module information said may be stale.
                changed.push_back({loads[index].path, after, {}});
            }
        }
    };
    loadAll(suspects, alone, true, false);
    loadAll(others, options.limits, false, false);
    for (int round = 1; round <= kRereadsWhileChanging && !changed.empty(); ++round) {
        const std::vector<PendingLoad> again = std::move(changed);
        changed.clear();
        loadAll(again, options.limits, false, round == kRereadsWhileChanging);
    }
    if (record)
        record->set({}); // every load ended: nothing to suspect
    std::sort(next.entries.begin(), next.entries.end(), pluginListLess);
    std::sort(next.skipped.begin(), next.skipped.end(),
              [](const SkippedBundle& a, const SkippedBundle& b) { return a.path < b.path; });
    return next;
}

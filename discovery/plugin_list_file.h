#pragma once
// The plug-in list file vst3list.json: written by the scanner after a successful scan, read
// back by the scanner as its cache and by the module as the list it offers.
//
// Beside "version" and "plugins" the scanner keeps two additive arrays, which older readers
// ignore: "bundles" (path, binary "mtime" in ns and "size" of every bundle whose entries came
// from its code or module information) and "skipped" (path, "reason", "mtime", "size" of every
// bundle given up: crashed, timed out, threw). Both let the next scan tell a changed bundle
// from an unchanged one.
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "discovery/effect_traits.h"
#include "discovery/plugin_info.h"

// File name inside the module's configuration folder.
inline constexpr const char* kPluginListFileName = "vst3list.json";

// What identifies one build of a bundle: its binary's modification time and size. Equal
// stamps mean the cached entries still describe the bundle.
// The probe version is part of it: a bundle read by an older scanner, which learnt less about
// its classes, counts as changed ("probe" in the file; 0 when missing).
struct BundleStamp {
    long long mtimeNs = 0;
    long long size = -1; // -1: unknown (an older list), never equal to a real stamp
    int probeVersion = kEffectProbeVersion;

    bool operator==(const BundleStamp& other) const {
        return size >= 0 && mtimeNs == other.mtimeNs && size == other.size &&
               probeVersion == other.probeVersion;
    }
    bool operator!=(const BundleStamp& other) const { return !(*this == other); }
};

// A bundle the scanner gave up, and why ("crashed (signal 11)", "timed out after 10 s",
// "exception: ...").
struct SkippedBundle {
    std::string path;
    std::string reason;
    BundleStamp stamp;

    bool operator==(const SkippedBundle& other) const {
        return path == other.path && reason == other.reason && stamp == other.stamp;
    }
};

// The whole file as the scanner keeps it.
struct PluginListContents {
    std::vector<VST3PluginInfo> entries;                 // in file (list) order
    std::unordered_map<std::string, BundleStamp> stamps; // bundle path -> its binary's stamp
    std::vector<SkippedBundle> skipped;                  // sorted by path
    bool fromBackup = false; // read from ".bak" because the file itself gave no object

    // Read only, never written from here: what was found damaged in the file. An entry that is
    // not an object or holds a known key of the wrong type ("isFX": "yes") is dropped and
    // described in damagedEntries; a bundle whose entries are not the ones its record counts
    // ("entries" in "bundles": an entry lost, or its path changed) or that held a damaged entry
    // is in damagedBundles, so that the scan reads it again instead of trusting its stamp.
    std::vector<std::string> damagedEntries;
    std::unordered_set<std::string> damagedBundles;
    long long version = 0; // "version" as read (0: none); this one writes kPluginListVersion
    // Why this list is not in the configuration folder (an unsaved list, unsaved_list.h);
    // written as "unsaved" when not empty.
    std::string unsavedReason;
};

// A list larger than this is not read (a list of ten thousand effects takes about 5 MiB); the
// reader's memory is otherwise proportional to the file: one pass, the records only.
inline constexpr size_t kPluginListLimit = 64u * 1024 * 1024;

// The format version this build writes. A list of a later version is read as far as this
// build understands it, with a warning, and the scan rebuilds it (the later file stays as the
// backup).
inline constexpr long long kPluginListVersion = 1;

// Reads the list at path (or its ".bak" backup). Entries are returned in file order after the
// entry check: an empty path or a path where nothing exists is dropped silently; a path whose
// status cannot be read is dropped with an error line. Nothing when neither file gives an
// object or the object has no "plugins" array. Any thread.
std::optional<std::vector<VST3PluginInfo>> readPluginList(const std::string& listPath);

// readPluginList plus the stamps and the skipped bundles (skipped entries whose bundle is gone
// are dropped as entries are). Any thread (the scanner's only thread).
std::optional<PluginListContents> readPluginListContents(const std::string& listPath);

// The list exactly as written, without the entry check: for the scanner, whose bundle walk
// tells which bundles still exist, so that a warm scan looks at no path twice. A caller that
// drops what the walk did not find runs pathPassesEntryCheck on those paths for the error
// line. Any thread (the scanner's only thread).
std::optional<PluginListContents> readPluginListAsWritten(const std::string& listPath);

// The entry check for one path: false for an empty path or a path where nothing exists
// (silently), or one whose status cannot be read (with the error line "[VST3 Scanner] Cannot
// access %s: %s"). Any thread.
bool pathPassesEntryCheck(const std::string& path);

// More classes than any real bundle has: a factory, a module information file or a list file
// that claims more for one bundle is taken as a fault (the extra entries are not kept).
inline constexpr unsigned kMaxClassesPerBundle = 65536;

// Entries that repeat an earlier entry's bundle path and class id are dropped, and so are the
// entries of a bundle past kMaxClassesPerBundle, on reading and on writing: a list never
// offers one class twice. Any thread.
void dropDuplicateEntries(std::vector<VST3PluginInfo>& entries);

// Writes entries in the given order, atomically (a temporary file of this process's own,
// previous file kept as ".bak"). False when the write failed. Any thread (the scanner's only
// thread).
bool writePluginList(const std::string& listPath, const std::vector<VST3PluginInfo>& entries);
bool writePluginListContents(const std::string& listPath, const PluginListContents& contents);

#pragma once
// The effects the orvane module offers, read the way a person sees them: from a vst3_filter's
// property sheet once the module's plug-in scan is over, with each effect's bundle path and
// the bundles the scan gave up taken from the module's log.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log_relay.h"

class AppRuntime;

struct PluginChoice {
    std::string label;      // as the sheet shows it, e.g. "ZaMaximX2"
    std::string classId;    // the list item's value: class id text
    std::string bundlePath; // empty when the module's log did not name it
};

// A bundle the module's scan gave up: "PATH: REASON" as the module logs it.
struct SkippedPlugin {
    std::string path;
    std::string reason;
};

// Keeps what the module logs about its list: where each effect's bundle is ("[VST3 Scanner]
// Effect ID in PATH", one line per effect in list order), the bundles it gave up
// ("[VST3 Scanner] Skipped PATH: REASON") and why a scan failed.
class ModuleListWatcher {
  public:
    // The watcher to install before the modules load (the scan starts during the load).
    LogRelay::Watcher watcher();
    // Forgets what was seen (before a rescan). Any thread.
    void reset();
    // Any thread: bundle paths per class id, in the order they were logged.
    std::map<std::string, std::vector<std::string>> pathsById() const;
    std::vector<SkippedPlugin> skipped() const;
    std::string scanProblem() const;
    // Any thread: a count of the module's log lines seen so far, and a wait until the count
    // passes seen or timeout ends; true when it passed. The scan's progress shows in its log,
    // so a reader of the list wakes when there is news instead of polling blind.
    unsigned long long news() const;
    bool waitForNewsAfter(unsigned long long seen, std::chrono::milliseconds timeout) const;
    // Why the last scan's list could not be saved ("[VST3 Scanner] List not saved (WHY); ..."),
    // or empty. Any thread.
    std::string unsavedProblem() const;

  private:
    struct Shared {
        mutable std::mutex mutex;
        std::map<std::string, std::vector<std::string>> pathsById; // guarded by mutex
        std::vector<SkippedPlugin> skipped;                        // guarded by mutex
        std::string problem;                                       // guarded by mutex
        unsigned long long lines = 0;                              // guarded by mutex
        mutable std::condition_variable changed;                   // lines went up
        std::string unsaved;                                       // guarded by mutex
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Command thread: creates a probe vst3_filter, rebuilds its property sheet on the main thread
// until the effect list is enabled (no scan running), reads the list, destroys the probe.
// With rescan, presses the sheet's rescan button once the first scan is over (the user's way
// to force a full scan) and reads the list the new scan gives. Bundle paths come from watcher.
// CommandError: exit 2 when vst3_filter is not registered, exit 1 when the scan outlasts
// timeout or the rescan is refused.
std::vector<PluginChoice> readPluginCatalog(AppRuntime& runtime, ModuleListWatcher& watcher,
                                            std::chrono::seconds timeout, bool rescan = false);

// One host layout an effect's main buses accept, as the module's list records it.
struct ListedLayout {
    int hostChannels = 0, inputChannels = 0, outputChannels = 0;
};

// What the module's plug-in list says about one effect, learnt by the scanner's loader child:
// enough to tell how the effect runs without loading it.
struct ListedEffect {
    bool found = false;  // the list holds the class
    bool probed = false; // the scanner instantiated it; the fields below are known
    std::string name, path, pluginName, vendor, subCategories;
    std::string probeError;            // why it could not be set up; empty when it could
    std::vector<ListedLayout> layouts; // ascending by hostChannels; refused layouts absent
    int sidechainChannels = 0, latencySamples = 0, fixedBlockFrames = 0;
    bool hasEditor = false;
    int parameterCount = 0, programCount = 0;

    // The layout accepted at hostChannels, or null.
    const ListedLayout* acceptedAt(int hostChannels) const;
    // How the module runs the effect at hostChannels, in the words of the filter's property
    // sheet: "one instance", "Runs as N linked mono instances, one per channel.", "Runs in
    // blocks of N frames: ..." (both when both hold), "does not load" (refused or not set up)
    // or "unknown" (not probed).
    std::string howItRuns(int hostChannels) const;
};

// Main thread (the window's effect picker): the list's entry for the choice, from the
// module's in-memory list through the filter type's "vst3_list_entry" query; no effect is
// loaded, no bundle opened. found is false while a scan runs or for a class not listed.
ListedEffect listedEffectFor(const PluginChoice& choice);
// Command thread (`tavlo plugins`, `tavlo params`): the same, run on the main thread.
ListedEffect readListedEffect(AppRuntime& runtime, const PluginChoice& choice);

// Any thread: the choices whose label is name, compared without regard to ASCII case;
// an exact match wins over matches that differ in case only.
std::vector<PluginChoice> findPluginsNamed(const std::vector<PluginChoice>& catalog,
                                           const std::string& name);

// Any thread: the one choice whose label is name (as findPluginsNamed compares). CommandError
// (exit 2) when there is none, or several: then the candidates are listed with their class ids
// and paths, for --vst3 BUNDLE --class CLASSID.
PluginChoice findOnePluginNamed(const std::vector<PluginChoice>& catalog, const std::string& name);

// Any thread: text safe to print on one line: control characters as \n, \t, \r or \xHH,
// a backslash doubled.
std::string printableText(const std::string& text);

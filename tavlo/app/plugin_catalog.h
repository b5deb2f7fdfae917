#pragma once
// The effects the orvane module offers, read the way a person sees them: from a vst3_filter's
// property sheet once the module's plug-in scan is over, with each effect's bundle path taken
// from the module's plug-in list file (vst3list.json in its configuration folder).
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log_relay.h"

class AppRuntime;

struct PluginChoice {
    std::string label;      // as the sheet shows it, e.g. "ZaMaximX2"
    std::string classId;    // the list item's value: class id text
    std::string bundlePath; // empty when the list file has no entry for the id
};

// Keeps the scanner's timing line ("[VST3 Scanner] ... in N ms, found K plugins"), which
// the module copies from the scanner's standard error into the log.
class ScannerTimingWatcher {
  public:
    // The watcher to install before the modules load (the scan starts during the load).
    LogRelay::Watcher watcher();
    // Any thread: the last timing line seen, or empty.
    std::string line() const;

  private:
    struct Shared {
        mutable std::mutex mutex;
        std::string line; // guarded by mutex
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Command thread: creates a probe vst3_filter, rebuilds its property sheet on the main thread
// until the effect list is enabled (no scan running), reads the list, destroys the probe.
// CommandError: exit 2 when vst3_filter is not registered, exit 1 when the scan outlasts
// timeout.
std::vector<PluginChoice> readPluginCatalog(AppRuntime& runtime, std::chrono::seconds timeout);

// Any thread: the choices whose label is name, compared without regard to ASCII case;
// an exact match wins over matches that differ in case only.
std::vector<PluginChoice> findPluginsNamed(const std::vector<PluginChoice>& catalog,
                                           const std::string& name);

#pragma once
// Runs bundle code where it cannot end the scan: each bundle is loaded in a child process of
// the scanner (a fork, single-threaded like the scanner itself), which reports the bundle's
// entries back through a pipe and exits. A child that crashes, aborts, exits, throws (also
// from the bundle's exit function) or does not answer within the time limit costs only its own
// bundle, which is given up with the reason. Several children may run side by side.
// Scanner thread.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "discovery/plugin_info.h"

struct IsolationLimits {
    std::chrono::milliseconds timeout{10000}; // per bundle, from its child's start
    unsigned jobs = 1;                        // children at once
};

// What became of one bundle.
struct LoadVerdict {
    enum class Kind {
        Listed,    // the child answered: entries (possibly none) of the bundle
        GivenUp,   // the bundle's code failed; reason says how, to be remembered
        NotLoaded, // no child could be started: nothing learnt, nothing remembered
    };
    std::string path;
    Kind kind = Kind::NotLoaded;
    std::string reason; // for GivenUp and NotLoaded: "crashed (signal 11)", "timed out after 10 s"
    std::vector<VST3PluginInfo> entries;
};

// Told the bundles being loaded whenever that set changes (before a child starts, after one
// ends).
using InFlightChanged = std::function<void(const std::vector<std::string>& loading)>;

// Loads each bundle as loadModuleClasses does, each in a child of its own, at most
// limits.jobs at once. Verdicts in the order of paths.
std::vector<LoadVerdict> loadBundlesIsolated(const std::vector<std::string>& paths,
                                             const IsolationLimits& limits,
                                             const InFlightChanged& inFlightChanged = {});

// The reason for a bundle that ran out of time, e.g. "timed out after 10 s".
std::string timedOutReason(std::chrono::milliseconds timeout);

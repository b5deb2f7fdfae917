#pragma once
// Keeps, per filter, what the module logged while the filter loaded its effect, so that a
// failed load can be told with the module's own reason ("Failed to set input bus to tavlo
// speaker layout.", "dlopen failed: ..."). The module names the filter in its filter lines
// ("[VST3 filter ('NAME')]: filter applied: ...") and then logs the effect's lines
// ("[VST3 Plugin:] ...") on the same settings thread, one filter after the other.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log_relay.h"

class EffectLoadLog {
  public:
    // The watcher to install before the modules load.
    LogRelay::Watcher watcher();
    // Any thread: the failure lines the effect logged while the filter of that name loaded it
    // (or, when the effect said nothing, the filter's own), oldest first, without the area
    // prefixes.
    std::vector<std::string> failureLines(const std::string& filterName) const;

  private:
    struct Shared {
        mutable std::mutex mutex;
        std::string current; // guarded by mutex
        // Per filter name: the effect's own lines, and the filter's (used when the effect
        // said nothing); guarded by mutex.
        std::map<std::string, std::vector<std::string>> lines, filterLines;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

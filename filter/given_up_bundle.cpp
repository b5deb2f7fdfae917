/*
 * Matches a bundle path against the skipped entries of the scan's published list and turns a match
 * into a failed load. refuseGivenUpBundle passes the instance's path to givenUpReason, then either
 * clears the kept reason or stores it and changes the state.
 */
#include "filter/given_up_bundle.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "discovery/scanner_launcher.h"
#include "filter/filter_log.h"
#include "filter/plugin_lookup.h"
#include "filter/vst3_audio_data.h"
#include "threads/thread_role.h"

namespace {

// Equal text matches without touching the disk, so a recorded bundle that has since vanished still
// matches; otherwise the file system decides, and an error counts as different.
bool sameBundle(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace

std::optional<std::string> givenUpReason(const std::string& bundlePath) {
    if (bundlePath.empty())
        return std::nullopt;
    std::shared_ptr<const VST3PluginList> list = pluginListSnapshot();
    // Only a running scan is waited for: without one (no module load, safe mode) there is no
    // verdict to wait for.
    if (!list && pluginScanRunning() && waitForPluginList(kPluginListPatience))
        list = pluginListSnapshot();
    if (!list)
        return std::nullopt;
    for (const SkippedBundle& skipped : list->skipped) {
        if (sameBundle(skipped.path, bundlePath))
            return skipped.reason;
    }
    return std::nullopt;
}

bool refuseGivenUpBundle(Vst3AudioData* d) {
    ORVANE_CHECK_THREAD(settings);
    const std::optional<std::string> reason = givenUpReason(d->vst3Path);
    if (!reason) {
        // Drops a reason kept from an earlier refusal.
        std::atomic_store(&d->givenUpText, std::shared_ptr<const std::string>());
        return false;
    }
    FILTER_LOG(d,
               "Not loading %s: the plug-in scan gave this bundle up (%s). Rescan to try it "
               "again: tavlo plugins --rescan, or the Rescan Plug-ins button.",
               d->vst3Path.c_str(), reason->c_str());
    // Stored before the state changes, so a thread that sees this loadFailed already finds the
    // reason.
    std::atomic_store(&d->givenUpText, std::make_shared<const std::string>(*reason));
    d->state = FilterState::loadFailed; // the audio passes through
    d->sidechainSupported = false;
    d->sidechainActive = false;
    return true;
}

#pragma once
// The module side of plug-in discovery: starts orvane-scanner in a child process, reads its
// report on a reader thread, and holds the plug-in list it wrote.
//
// Lifecycle (scanFinished tells the first from the other two):
//   Scanning  - from startScanner until the reader has published its list; scanFinished is
//               false and pluginListSnapshot() gives nothing.
//   Finished  - scanFinished is true; the published list is readable by everyone. The reader
//               thread may still be refreshing the requester until stopScanner joins it.
//   Idle      - after stopScanner: no reader thread, no list.
// The list is published as an immutable snapshot, so a rescan never frees a list that a
// reader (the property sheet, a filter's update) still holds. A scan that fails as a whole
// publishes the last good list (what the list file still holds), with the reason in its
// problem text.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include <tavlo/module.h>
#include <tavlo/source.h>

#include "discovery/plugin_list.h"

// False while a scan runs, true when none does (also after a failed start). Loaded with
// acquire before the list is read; stored with release by the reader after publishing.
// Any thread.
extern std::atomic<bool> scanFinished;

// How long stopScanner waits for a running scan before it kills the scanner.
inline constexpr std::chrono::milliseconds kScannerStopPatience{3000};

// How a scan treats the previous list.
enum class ScanMode {
    Cached, // reuse unchanged bundles' entries, leave given-up bundles alone (a start)
    Full,   // read every bundle again, given-up ones too (the user's rescan)
};

// Starts a scan. module is the host's handle for this module (its configuration folder holds
// the list); requester is the filter source whose property sheet is refreshed when the scan
// ends (a reference is taken), or null. True when the scanner runs and its reader thread has
// started; false when no scan runs (no bundle installed, the scanner or the reader thread
// could not be started), with scanFinished already true and an empty list. Precondition: no
// reader thread exists (first start, or stopScanner has run); a call that breaks it, or comes
// from the reader thread, is refused with a log line and returns false, changing nothing.
// Called on the module's load thread, or the UI thread through rescanPlugins.
bool startScanner(tavlo_module_t* module, tavlo_source_t* requester,
                  ScanMode mode = ScanMode::Cached);

// Waits for the reader thread, killing the scanner when it has not ended within patience,
// then frees the list. Leaves scanFinished unchanged. Never on the reader thread (refused
// there with a log line).
// Called on the module's unload thread, or the UI thread through rescanPlugins.
void stopScanner(std::chrono::milliseconds patience = kScannerStopPatience);

// Takes the scan over for a rescan: only when no scan runs (atomic exchange of scanFinished
// to false) stops the finished one and starts a new one for requester, with the module handle
// of the last start. False when a scan was already running and nothing changed; after true,
// scanFinished tells whether the new scan runs (false) or ended at once (true). UI thread.
bool rescanPlugins(tavlo_source_t* requester, ScanMode mode = ScanMode::Full);

// The published list, or null while a scan runs and before the first start. Any thread.
std::shared_ptr<const VST3PluginList> pluginListSnapshot();

// True while a scan's reader thread runs (from startScanner until its list is published and
// the reader is done); false before the first start and between scans. Any thread.
bool pluginScanRunning();

// Waits until no scan runs, at most bound; not at all before the first scan was started.
// True when a list is published then. Any thread but the reader's (the settings thread in a
// filter's update).
bool waitForPluginList(std::chrono::milliseconds bound);

// Copy of the first entry whose id equals classId byte for byte, preferring the one whose
// bundle is preferredPath; nothing while a scan runs or when no entry matches. Any thread
// (the settings thread in a filter's update).
std::optional<VST3PluginInfo> findPluginByClassId(std::string_view classId,
                                                  std::string_view preferredPath = {});

// Body of the reader thread: waits for the scanner's token, loads the list, logs the
// scanner's standard error, closes the pipe, publishes the list and refreshes requester
// (whose reference it releases). Reader thread only.
void scannerReader(tavlo_source_t* requester);

// Reads vst3list.json into list: entries whose bundle still exists, counted per path,
// sorted, the bundles given up, the effects logged. False (with an error line and list
// untouched) when the file gives no list. Reader thread.
bool loadPluginList(VST3PluginList& list);
// The same from the list file at path (the unsaved list of a scan, unsaved_list.h); sets
// list.unsaved and list.problem from the file's "unsaved" reason. Reader thread.
bool loadPluginListFrom(VST3PluginList& list, const std::string& path);

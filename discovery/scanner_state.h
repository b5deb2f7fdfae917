#pragma once
// Module-wide state of the scanner launcher, shared by its implementation files only.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <tavlo/base.h>
#include <tavlo/module.h>

#include "discovery/plugin_list.h"

namespace scanner_state {

// The running scanner's pipe. Set by startScanner before the reader exists; the reader takes
// it out (under the mutex) just before closing it, so stopScanner's kill never reaches a
// closed pipe. The pipe object itself makes a kill and the reap safe against each other.
struct RunningScanner {
    std::mutex mutex;
    tavlo_pipe_t* pipe = nullptr;
};

// Lets stopScanner wait for the reader with a bound instead of a bare join, and a filter's
// update wait for the list.
struct ReaderDone {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = true;
};

// Everything the launcher keeps between calls, in one object: the module-wide state of plug-in
// discovery. Owner: the thread that starts and stops scans (the module's load and unload
// thread, the UI/main thread for a rescan), which alone creates and joins the reader thread;
// the reader and the scan's watchdog touch only what the comments below give them.
struct LauncherState {
    // The running scanner's pipe (owner sets it, the reader takes it out, a kill reads it).
    RunningScanner running;
    // The reader's end, for a bounded wait (owner and filters wait, the reader signals).
    ReaderDone readerDone;
    // At most one reader thread. Written and joined only by the owner.
    std::thread scannerThread;
    // Full path of vst3list.json, formed from the module handle of the start. Written by the
    // owner before the reader starts; read by the reader.
    std::string listFilePath;
    // Set by stopScanner: the reader starts no scanner again. Cleared by startScanner.
    std::atomic<bool> stopRequested{false};
    // The published list. Every list ever published is immutable, so a snapshot stays valid
    // however long it is held; listMutex guards only the pointer itself. Any thread.
    std::mutex listMutex;
    std::shared_ptr<const VST3PluginList> pluginList;
    // The module handle of the last start, for a rescan and the reader's restarts. Written by
    // the owner before the reader starts.
    tavlo_module_t* lastModule = nullptr;
    // Set by the first startScanner: until then no list is coming, and nobody waits for one.
    // Any thread.
    std::atomic<bool> everStarted{false};
    // The running reader's id, for the reader-thread checks (the reader sets and clears it).
    // No thread_local: a module that the host unloads keeps no thread-local storage behind in
    // threads that outlive it.
    std::atomic<std::thread::id> readerThreadId{};
};
// The module's one launcher state.
extern LauncherState launcher;

// How often the reader starts the scanner again after it was killed by a signal.
inline constexpr int kScannerRestarts = 2;

// Starts the scanner again (cached mode, the module of the last start) and makes it the
// running one; null when a stop was requested or it cannot be started. Reader thread.
tavlo_pipe_t* restartScanner();

// Ends the running scanner, if any (its pipe then reaches its end and the reader goes on).
// Any thread: stopScanner, the scan's watchdog.
void killRunningScanner();

// Replaces the published list (null frees it). Any thread.
void publishPluginList(std::shared_ptr<const VST3PluginList> list);

// Stores true into scanFinished and wakes whoever waits for the list. Any thread.
void markScanFinished();

// "Available plugins:", one line per effect, the bundles given up and duplicate class ids.
// Reader thread.
void logAvailablePlugins(const VST3PluginList& list);

// True on the reader thread (the launcher's precondition checks).
bool onReaderThread();

} // namespace scanner_state

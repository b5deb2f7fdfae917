#include "discovery/scanner_launcher.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>
#include <utility>

#include <tavlo/base.h>

#include "discovery/bundle_search.h"
#include "discovery/plugin_list_file.h"
#include "discovery/scanner_state.h"

std::atomic<bool> scanFinished{false};

namespace scanner_state {

LauncherState launcher;

void publishPluginList(std::shared_ptr<const VST3PluginList> list) {
    std::shared_ptr<const VST3PluginList> previous;
    {
        std::lock_guard<std::mutex> lock(launcher.listMutex);
        previous = std::exchange(launcher.pluginList, std::move(list));
    }
    // previous (possibly the last reference) is freed outside the lock.
}

void markScanFinished() {
    {
        std::lock_guard<std::mutex> lock(launcher.readerDone.mutex);
        scanFinished.store(true, std::memory_order_release);
    }
    launcher.readerDone.changed.notify_all();
}

} // namespace scanner_state

using namespace scanner_state;

namespace {

const char* const kScannerProgram = "orvane-scanner";

bool finishWithoutScan() {
    publishPluginList(std::make_shared<VST3PluginList>());
    markScanFinished();
    return false;
}

// No scan could run at all: the list the last scan wrote stays in use, marked with why.
bool finishWithPreviousList(const std::string& problem) {
    auto list = std::make_shared<VST3PluginList>();
    if (!launcher.listFilePath.empty())
        loadPluginList(*list);
    list->problem = problem;
    publishPluginList(std::move(list));
    markScanFinished();
    return false;
}

// Why the scanner at scannerPath (null: not found) could not be started, for the log.
std::string whyNotStarted(const char* listPath, const char* scannerPath) {
    if (!listPath)
        return "the module has no configuration folder for its list";
    if (!scannerPath)
        return std::string("no ") + kScannerProgram + " beside the application";
    if (access(scannerPath, X_OK) != 0)
        return std::string(scannerPath) + ": " + std::strerror(errno);
    return std::string(scannerPath) + " could not be started";
}

// The pipe: the scanner runs with the list path as its first argument. Null when the paths
// cannot be formed or the program cannot be started; why then goes to *failure.
tavlo_pipe_t* openScanner(tavlo_module_t* module, ScanMode mode, std::string* failure = nullptr) {
    if (char* folder = tavlo_module_get_config_path(module, nullptr)) {
        tavlo_make_dirs(folder); // the scanner reports a folder it cannot create itself
        tavlo_free(folder);
    }
    char* listPath = tavlo_module_get_config_path(module, kPluginListFileName);
    launcher.listFilePath = listPath ? listPath : "";
    char* scannerPath = tavlo_executable_path(kScannerProgram);
    tavlo_pipe_t* pipe = nullptr;
    if (listPath && scannerPath) {
        tavlo_args_t* args = tavlo_args_create(scannerPath);
        tavlo_args_add(args, listPath);
        if (mode == ScanMode::Full)
            tavlo_args_add(args, "--rescan");
        pipe = tavlo_pipe_open(args, "r");
        tavlo_args_destroy(args);
    }
    if (!pipe && failure)
        *failure = whyNotStarted(listPath, scannerPath);
    tavlo_free(scannerPath);
    tavlo_free(listPath);
    return pipe;
}

// A precondition of the launcher's calls, checked in every build: false, with one log line
// naming the call, when it does not hold (the call then does nothing).
bool precondition(bool holds, const char* where, const char* what) {
    if (!holds)
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] %s refused: %s", where, what);
    return holds;
}

bool waitForReader(std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> lock(launcher.readerDone.mutex);
    return launcher.readerDone.changed.wait_for(lock, patience,
                                                [] { return launcher.readerDone.done; });
}

} // namespace

void scanner_state::killRunningScanner() {
    std::lock_guard<std::mutex> lock(launcher.running.mutex);
    tavlo_pipe_kill(launcher.running.pipe); // null once the reader has taken it to close it
}

tavlo_pipe_t* scanner_state::restartScanner() {
    std::lock_guard<std::mutex> lock(launcher.running.mutex);
    if (launcher.stopRequested.load())
        return nullptr;
    launcher.running.pipe = openScanner(launcher.lastModule, ScanMode::Cached);
    return launcher.running.pipe;
}

bool startScanner(tavlo_module_t* module, tavlo_source_t* requester, ScanMode mode) {
    if (!precondition(!onReaderThread(), __func__, "called on the scanner reader thread") ||
        !precondition(!launcher.scannerThread.joinable(), __func__, "a reader thread exists"))
        return false;
    launcher.lastModule = module;
    launcher.stopRequested = false;
    scanFinished.store(false, std::memory_order_release);
    launcher.everStarted.store(true, std::memory_order_release);
    publishPluginList(std::make_shared<VST3PluginList>());

    if (!hasVST3Bundles()) {
        tavlo_log(TAVLO_LOG_INFO, "Orvane: install VST3s before using this plugin.");
        return finishWithoutScan();
    }

    std::string failure;
    tavlo_pipe_t* pipe = openScanner(module, mode, &failure);
    if (!pipe) {
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Could not start scanner");
        tavlo_log(TAVLO_LOG_ERROR,
                  "[VST3 Scanner] Scan failed (the scanner could not be started: %s); keeping "
                  "the previous list",
                  failure.c_str());
        return finishWithPreviousList("the scanner could not be started: " + failure);
    }
    {
        std::lock_guard<std::mutex> lock(launcher.running.mutex);
        launcher.running.pipe = pipe;
    }
    {
        std::lock_guard<std::mutex> lock(launcher.readerDone.mutex);
        launcher.readerDone.done = false;
    }

    tavlo_source_t* reference = tavlo_source_get_ref(requester);
    try {
        launcher.scannerThread = std::thread(scannerReader, reference);
    } catch (const std::system_error& error) {
        // Nobody would read the pipe: end the scanner rather than leave it blocked on it.
        {
            std::lock_guard<std::mutex> lock(launcher.running.mutex);
            launcher.running.pipe = nullptr;
        }
        tavlo_pipe_kill(pipe);
        tavlo_pipe_close(pipe);
        {
            std::lock_guard<std::mutex> lock(launcher.readerDone.mutex);
            launcher.readerDone.done = true;
        }
        if (reference)
            tavlo_source_release(reference);
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Could not start the scanner reader: %s",
                  error.what());
        return finishWithoutScan();
    }
    return true;
}

void stopScanner(std::chrono::milliseconds patience) {
    if (!precondition(!onReaderThread(), __func__, "the reader cannot join itself"))
        return;
    if (launcher.scannerThread.joinable()) {
        launcher.stopRequested = true;
        if (!waitForReader(patience)) {
            tavlo_log(TAVLO_LOG_WARNING, "[VST3 Scanner] Scanner did not end in time, killing it");
            killRunningScanner();
        }
        launcher.scannerThread.join();
    }
    publishPluginList(nullptr);
}

bool rescanPlugins(tavlo_source_t* requester, ScanMode mode) {
    if (!scanFinished.exchange(false, std::memory_order_acq_rel))
        return false; // a scan runs; it refreshes its own requester when done
    stopScanner();
    startScanner(launcher.lastModule, requester, mode);
    return true;
}

std::shared_ptr<const VST3PluginList> pluginListSnapshot() {
    std::lock_guard<std::mutex> lock(launcher.listMutex);
    if (!scanFinished.load(std::memory_order_acquire))
        return nullptr;
    return launcher.pluginList;
}

bool pluginScanRunning() {
    std::lock_guard<std::mutex> lock(launcher.readerDone.mutex);
    return !launcher.readerDone.done;
}

bool waitForPluginList(std::chrono::milliseconds bound) {
    if (!precondition(!onReaderThread(), __func__, "the reader cannot wait for itself"))
        return pluginListSnapshot() != nullptr;
    {
        std::unique_lock<std::mutex> lock(launcher.readerDone.mutex);
        // Before the first start no list is coming: the wait would only run out.
        launcher.readerDone.changed.wait_for(lock, bound, [] {
            return scanFinished.load(std::memory_order_acquire) ||
                   !launcher.everStarted.load(std::memory_order_acquire);
        });
    }
    return pluginListSnapshot() != nullptr;
}

std::optional<VST3PluginInfo> findPluginByClassId(std::string_view classId,
                                                  std::string_view preferredPath) {
    std::shared_ptr<const VST3PluginList> list = pluginListSnapshot();
    if (!list)
        return std::nullopt;
    if (const VST3PluginInfo* info = list->findById(classId, preferredPath))
        return *info;
    return std::nullopt;
}

namespace {
// A host that exits (or closes the module) without unloading it must not leave the reader
// running in unmapped code, nor destroy a joinable std::thread (which terminates).
struct ReaderThreadGuard {
    ~ReaderThreadGuard() {
        if (launcher.scannerThread.joinable())
            stopScanner();
    }
} readerThreadGuard;
} // namespace

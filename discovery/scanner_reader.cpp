#include <atomic>
#include <filesystem>
#include <optional>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <tavlo/base.h>

#include "discovery/scan_output.h"
#include "discovery/scan_watchdog.h"
#include "discovery/scanner_launcher.h"
#include "discovery/scanner_state.h"
#include "discovery/unsaved_list.h"
#include "threads/thread_role.h"

using namespace scanner_state;

namespace {

constexpr size_t kOutputChunk = 64;
constexpr size_t kErrorChunk = 4096;

// Reads the scanner's standard output until a token or its end. Only a short tail of what was
// read is kept (ScanOutputReader), so a flood of output costs time linear in its size. Every
// read is a sign of life for the watchdog.
ScanOutcome awaitOutcome(tavlo_pipe_t* pipe, ScanWatchdog* watchdog) {
    ScanOutputReader reader;
    uint8_t chunk[kOutputChunk];
    for (;;) {
        const size_t count = tavlo_pipe_read(pipe, chunk, sizeof chunk);
        if (count == 0)
            return ScanOutcome::Pending; // closed before a token
        if (watchdog)
            watchdog->noteProgress();
        const ScanOutcome outcome =
            reader.feed(std::string_view(reinterpret_cast<const char*>(chunk), count));
        if (outcome != ScanOutcome::Pending)
            return outcome;
    }
}

// The pipe object drains standard error while the scan runs; this takes all of it once the
// scanner has ended (or closed its standard error).
std::string readAllErrors(tavlo_pipe_t* pipe) {
    std::string text;
    uint8_t chunk[kErrorChunk];
    while (size_t count = tavlo_pipe_read_err(pipe, chunk, sizeof chunk))
        text.append(reinterpret_cast<const char*>(chunk), count);
    return text;
}

// Takes the pipe from stopScanner's reach, then closes it (reaping the scanner).
int closeScannerPipe() {
    tavlo_pipe_t* pipe;
    {
        std::lock_guard<std::mutex> lock(launcher.running.mutex);
        pipe = std::exchange(launcher.running.pipe, nullptr);
    }
    return tavlo_pipe_close(pipe);
}

std::string scannerEndText(int status) {
    if (status > 128)
        return "the scanner was ended by signal " + std::to_string(status - 128);
    if (status >= 0)
        return "the scanner ended without a result (exit status " + std::to_string(status) + ")";
    return "the scanner ended without a result";
}

// The list file or its backup; without either there is no last good list to speak of.
bool previousListExists() {
    std::error_code error;
    return !launcher.listFilePath.empty() &&
           (std::filesystem::exists(launcher.listFilePath, error) ||
            std::filesystem::exists(launcher.listFilePath + ".bak", error));
}

} // namespace

bool scanner_state::onReaderThread() {
    return launcher.readerThreadId.load() == std::this_thread::get_id();
}

void scannerReader(tavlo_source_t* requester) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::scannerReader);
    // Named for `top -H` and debuggers; a refused name changes nothing else.
    pthread_setname_np(pthread_self(), "orvane-scan");
    launcher.readerThreadId = std::this_thread::get_id();
    tavlo_pipe_t* pipe;
    {
        std::lock_guard<std::mutex> lock(launcher.running.mutex);
        pipe = launcher.running.pipe;
    }

    // A scanner that stops moving is ended like one that is stopped; without a watchdog
    // thread the scan runs unbounded, as it did before there was one.
    std::optional<ScanWatchdog> watchdog;
    try {
        watchdog.emplace(scannerStallLimit(), [] { killRunningScanner(); });
    } catch (const std::system_error& error) {
        tavlo_log(TAVLO_LOG_WARNING, "[VST3 Scanner] No watchdog for the scan: %s", error.what());
    }

    auto list = std::make_shared<VST3PluginList>();
    ScanOutcome outcome;
    int status;
    std::string stallText; // set when the watchdog ended the scanner
    for (int restarts = 0;; ++restarts) {
        outcome = awaitOutcome(pipe, watchdog ? &*watchdog : nullptr);
        switch (outcome) {
        case ScanOutcome::Pending:
            tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Pipe closed before result");
            break;
        case ScanOutcome::Empty:
            logAvailablePlugins(*list);
            break;
        case ScanOutcome::Ready:
            if (!loadPluginList(*list))
                list->problem = "the plug-in list could not be read";
            break;
        case ScanOutcome::Unsaved: {
            // The scan's list, which the configuration folder did not take: for this run.
            const std::string unsaved = unsavedListPath(launcher.listFilePath);
            if (!loadPluginListFrom(*list, unsaved)) {
                list->problem = "the plug-in list could not be saved, nor read for this run";
            } else {
                tavlo_log(TAVLO_LOG_ERROR,
                          "[VST3 Scanner] List not saved (%s); this scan's list is used for this "
                          "run only",
                          list->problem.c_str());
            }
            std::error_code error;
            std::filesystem::remove(unsaved, error);
            break;
        }
        }

        const std::string errorText = readAllErrors(pipe);
        tavlo_log(TAVLO_LOG_INFO, "%s", errorText.c_str());
        status = closeScannerPipe();
        if (watchdog && watchdog->fired())
            stallText = stalledScannerText(watchdog->limit()) + " and was stopped";
        if (launcher.stopRequested.load() || !stallText.empty()) {
            // We ended it: the bundles it was loading are not to blame (they run in loader
            // children with a time limit of their own; a stall is the scanner's own).
            std::error_code error;
            std::filesystem::remove(launcher.listFilePath + ".loading", error);
            break;
        }
        // Killed by a signal: a bundle may have taken the scanner down. The next scanner
        // suspects the bundles it was loading, and gives up the one that does it again.
        if (outcome != ScanOutcome::Pending || status <= 128 || restarts >= kScannerRestarts)
            break;
        tavlo_log(TAVLO_LOG_WARNING, "[VST3 Scanner] %s; starting it again",
                  scannerEndText(status).c_str());
        pipe = restartScanner();
        if (!pipe)
            break;
        if (watchdog)
            watchdog->noteProgress(); // a new scanner, a new allowance
    }
    watchdog.reset(); // the scanner has ended: nothing left to watch

    if (outcome == ScanOutcome::Pending) {
        // A failed scan leaves the list file as it was: offer that last good list rather than
        // nothing, and say why.
        const std::string problem = stallText.empty() ? scannerEndText(status) : stallText;
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Scan failed (%s); keeping the previous list",
                  problem.c_str());
        if (previousListExists())
            loadPluginList(*list);
        list->problem = problem;
    }

    publishPluginList(std::move(list));
    markScanFinished();

    if (requester) {
        tavlo_source_update_properties(requester);
        tavlo_source_release(requester);
    }

    launcher.readerThreadId = std::thread::id();
    {
        std::lock_guard<std::mutex> lock(launcher.readerDone.mutex);
        launcher.readerDone.done = true;
    }
    launcher.readerDone.changed.notify_all();
}

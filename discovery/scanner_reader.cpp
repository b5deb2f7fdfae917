#include <atomic>
#include <cerrno>
#include <string>
#include <sys/wait.h>
#include <thread>

#include <tavlo/base.h>

#include "discovery/scan_output.h"
#include "discovery/scanner_launcher.h"
#include "discovery/scanner_state.h"

using namespace scanner_state;

namespace {

// The running reader thread's id (no thread_local: thread-local storage in a module that is
// unloaded with dlclose trips LeakSanitizer's scan of the threads' TLS in sanitizer builds).
std::atomic<std::thread::id> readerThreadId{};

constexpr size_t kOutputChunk = 64;
constexpr size_t kErrorChunk = 4096;

// Reads the scanner's standard output until a token or its end.
ScanOutcome awaitOutcome(tavlo_pipe_t* pipe) {
    std::string output;
    uint8_t chunk[kOutputChunk];
    for (;;) {
        const size_t count = tavlo_pipe_read(pipe, chunk, sizeof chunk);
        if (count == 0)
            return ScanOutcome::Pending; // closed before a token
        output.append(reinterpret_cast<const char*>(chunk), count);
        const ScanOutcome outcome = parseScanOutput(output);
        if (outcome != ScanOutcome::Pending)
            return outcome;
    }
}

void readAllErrors(tavlo_pipe_t* pipe, std::string& text) {
    uint8_t chunk[kErrorChunk];
    while (size_t count = tavlo_pipe_read_err(pipe, chunk, sizeof chunk))
        text.append(reinterpret_cast<const char*>(chunk), count);
}

// Drains standard error while the scan runs, so that a scanner (or an effect it loads) that
// writes more than the pipe holds never blocks before printing its token.
class ErrorDrain {
  public:
    explicit ErrorDrain(tavlo_pipe_t* pipe) : pipe_(pipe) {
        try {
            thread_ = std::thread([this] { readAllErrors(pipe_, text_); });
        } catch (const std::system_error&) {
            // No second thread: the text is read after the outcome, as a plain reader would.
        }
    }
    // The whole error text, once the scanner has closed its standard error.
    std::string finish() {
        if (thread_.joinable())
            thread_.join();
        else
            readAllErrors(pipe_, text_);
        return std::move(text_);
    }

  private:
    tavlo_pipe_t* pipe_;
    std::string text_;
    std::thread thread_;
};

} // namespace

void scanner_state::closeScannerPipe(tavlo_pipe_t* pipe) {
    int pid;
    {
        std::lock_guard<std::mutex> lock(process.mutex);
        pid = process.pid;
    }
    if (pid > 0) {
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == -1 &&
               errno == EINTR) {
        }
    }
    {
        std::lock_guard<std::mutex> lock(process.mutex);
        process.state = ProcessState::Reaping;
    }
    tavlo_pipe_close(pipe);
    scannerPipe = nullptr;
    std::lock_guard<std::mutex> lock(process.mutex);
    process.state = ProcessState::None;
    process.pid = -1;
}

bool scanner_state::onReaderThread() {
    return readerThreadId.load() == std::this_thread::get_id();
}

void scannerReader(tavlo_source_t* requester) {
    // Cleared again when the reader ends: a later thread may be given the same id.
    struct ReaderMark {
        ReaderMark() { readerThreadId.store(std::this_thread::get_id()); }
        ~ReaderMark() { readerThreadId.store(std::thread::id()); }
    } mark;
    tavlo_pipe_t* pipe = scannerPipe;
    ErrorDrain errors(pipe);

    auto list = std::make_shared<VST3PluginList>();
    switch (awaitOutcome(pipe)) {
    case ScanOutcome::Pending:
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Pipe closed before result");
        break;
    case ScanOutcome::Empty:
        logAvailablePlugins(*list);
        break;
    case ScanOutcome::Ready:
        loadPluginList(*list);
        break;
    }

    const std::string errorText = errors.finish();
    tavlo_log(TAVLO_LOG_INFO, "%s", errorText.c_str());
    closeScannerPipe(pipe);

    publishPluginList(std::move(list));
    scanFinished.store(true, std::memory_order_release);

    if (requester) {
        tavlo_source_update_properties(requester);
        tavlo_source_release(requester);
    }

    std::lock_guard<std::mutex> lock(readerDone.mutex);
    readerDone.done = true;
    readerDone.changed.notify_all();
}

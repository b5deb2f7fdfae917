#include "pending_file.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits.h>
#include <unistd.h>

#include "command_error.h"

namespace {
// A fixed table the signal handler can walk without locks or allocation. A slot's state goes
// free -> claimed (its path being copied) -> listed -> free; the handler only reads listed ones.
enum class SlotState : int {
    Free,    // no file
    Claimed, // a PendingFile is copying its path in
    Listed,  // the path names a temporary file that may exist
};
constexpr size_t slotCount = 256; // a batch of --jobs N holds about three per job
struct Slot {
    std::atomic<SlotState> state{SlotState::Free};
    char path[PATH_MAX] = {};
};
std::array<Slot, slotCount> slots;
std::atomic<unsigned> nextSerial{0};

size_t listPath(const std::string& path) {
    if (path.size() >= PATH_MAX)
        throw CommandError(exitFailure, "the path '" + path + "' is too long");
    for (size_t i = 0; i < slotCount; ++i) {
        SlotState expected = SlotState::Free;
        if (!slots[i].state.compare_exchange_strong(expected, SlotState::Claimed))
            continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(SlotState::Listed, std::memory_order_release);
        return i;
    }
    throw CommandError(exitFailure, "too many output files are being written at once");
}

void unlist(size_t slot) {
    slots[slot].state.store(SlotState::Free, std::memory_order_release);
}

std::string temporaryNameFor(const std::string& finalPath) {
    const std::filesystem::path path(finalPath);
    const std::string name = "." + path.filename().string() + "." + uniqueTemporarySuffix();
    return (path.parent_path() / name).string();
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

// Async-signal-safe: unlink, write and _exit only.
void onTerminationSignal(int signal) {
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == SlotState::Listed)
            unlink(slot.path);
    const char* parts[] = {"tavlo: error: interrupted by ", signalName(signal),
                           "; unfinished output files were removed\n"};
    for (const char* part : parts) {
        [[maybe_unused]] ssize_t written = write(STDERR_FILENO, part, std::strlen(part));
    }
    _exit(128 + signal);
}
} // namespace

std::string uniqueTemporarySuffix() {
    return "tmp-" + std::to_string(getpid()) + "-" + std::to_string(nextSerial.fetch_add(1));
}

std::string resolvedTarget(const std::string& finalPath) {
    std::error_code error;
    if (!std::filesystem::is_symlink(finalPath, error))
        return finalPath;
    const std::filesystem::path target = std::filesystem::weakly_canonical(finalPath, error);
    return error ? finalPath : target.string();
}

namespace {

// A device, a pipe or a socket (/dev/null, a FIFO a script reads) is written in place: a
// rename would replace it with a plain file.
bool isSpecialFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}
} // namespace

PendingFile::PendingFile(const std::string& finalPath)
    : PendingFile(resolvedTarget(finalPath), isSpecialFile(finalPath)
                                                 ? std::string()
                                                 : temporaryNameFor(resolvedTarget(finalPath))) {}

PendingFile::PendingFile(const std::string& finalPath, const std::string& temporaryPath)
    : final_(finalPath), temporary_(temporaryPath.empty() ? finalPath : temporaryPath),
      slot_(temporaryPath.empty() ? slotCount : listPath(temporary_)),
      committed_(temporaryPath.empty()) {}

PendingFile::~PendingFile() {
    if (!committed_)
        unlink(temporary_.c_str());
    if (slot_ < slotCount)
        unlist(slot_);
}

bool PendingFile::commit(std::string& error) {
    if (slot_ == slotCount)
        return true; // written in place
    if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        error = "cannot write '" + final_ + "': " + std::strerror(errno);
        return false;
    }
    committed_ = true;
    return true;
}

void installRenderSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigfillset(&action.sa_mask); // one handler at a time
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

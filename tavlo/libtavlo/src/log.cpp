// Logging: one line per call to standard error, the optional log file and the capture hook.
// Any thread. One recursive lock serialises the outputs, so lines never interleave and a
// handler that is being removed has finished its last call once tavlo_log_set_handler returns;
// it is recursive because a handler may itself log.
#include <tavlo/base.h>

#include <cstdio>
#include <ctime>

#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct LogState {
    std::recursive_mutex lock;
    tavlo_log_handler_t handler = nullptr;
    void* handlerParam = nullptr;
    bool quiet = false;
    FILE* file = nullptr;
    std::string filePath;
    long long fileSize = 0; // bytes in the file, as far as this process knows
};

// The log file is kept to about kLogFileCap bytes: when a line would take it past that, it
// becomes <path>.1 (the older ones move on to .2 and .3, the oldest goes) and a new file is
// started. A line in the file holds at most kLogLineCap bytes of text, the rest is cut with a
// note of how much, so that one huge name cannot fill the disk.
constexpr long long kLogFileCap = 4 * 1024 * 1024;
constexpr int kOldLogFiles = 3;
constexpr size_t kLogLineCap = 16 * 1024;

LogState& logState() {
    static LogState state;
    return state;
}

const char* levelName(int level) {
    if (level <= TAVLO_LOG_ERROR)
        return "error";
    if (level <= TAVLO_LOG_WARNING)
        return "warning";
    if (level <= TAVLO_LOG_INFO)
        return "info";
    return "debug";
}

std::string formatLine(const char* format, va_list args) {
    if (!format)
        return {};
    char stackBuffer[512];
    va_list copy;
    va_copy(copy, args);
    int needed = vsnprintf(stackBuffer, sizeof stackBuffer, format, copy);
    va_end(copy);
    if (needed < 0)
        return {};
    std::string line;
    if (size_t(needed) < sizeof stackBuffer) {
        line.assign(stackBuffer, size_t(needed));
    } else {
        std::vector<char> big(size_t(needed) + 1);
        vsnprintf(big.data(), big.size(), format, args);
        line.assign(big.data(), size_t(needed));
    }
    // The line end is ours to write; a format that already ends in one must not double it.
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

// Called with the lock held.
void rotateLogFile(LogState& state) {
    fclose(state.file);
    state.file = nullptr;
    for (int index = kOldLogFiles - 1; index >= 1; --index) {
        const std::string from = state.filePath + "." + std::to_string(index);
        const std::string to = state.filePath + "." + std::to_string(index + 1);
        rename(from.c_str(), to.c_str());
    }
    rename(state.filePath.c_str(), (state.filePath + ".1").c_str());
    state.file = fopen(state.filePath.c_str(), "ae");
    state.fileSize = 0;
}

void writeFileLine(LogState& state, int level, const std::string& line) {
    std::string text = line;
    if (text.size() > kLogLineCap) {
        const size_t cut = text.size() - kLogLineCap;
        text.resize(kLogLineCap);
        text += " [... " + std::to_string(cut) + " more bytes not logged]";
    }
    if (state.fileSize > 0 &&
        state.fileSize + static_cast<long long>(text.size()) + 32 > kLogFileCap)
        rotateLogFile(state);
    if (!state.file)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const int written =
        fprintf(state.file, "%02d:%02d:%02d.%03ld %s: %s\n", local.tm_hour, local.tm_min,
                local.tm_sec, now.tv_nsec / 1000000, levelName(level), text.c_str());
    fflush(state.file);
    if (written > 0)
        state.fileSize += written;
}

} // namespace

extern "C" {

void tavlo_logva(int level, const char* format, va_list args) {
    std::string line = formatLine(format, args);
    LogState& state = logState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (!state.handler || !state.quiet) {
        fprintf(stderr, "%s\n", line.c_str());
        fflush(stderr);
    }
    if (state.file)
        writeFileLine(state, level, line);
    if (state.handler)
        state.handler(level, line.c_str(), state.handlerParam);
}

void tavlo_log(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    tavlo_logva(level, format, args);
    va_end(args);
}

void tavlo_log_set_handler(tavlo_log_handler_t handler, void* param, bool quiet) {
    LogState& state = logState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.handler = handler;
    state.handlerParam = handler ? param : nullptr;
    state.quiet = handler ? quiet : false;
}

bool tavlo_log_set_file(const char* path) {
    FILE* file = nullptr;
    if (path) {
        file = fopen(path, "ae");
        if (!file)
            return false;
    }
    struct stat status;
    const long long size = file && fstat(fileno(file), &status) == 0 ? status.st_size : 0;
    LogState& state = logState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (state.file)
        fclose(state.file);
    state.file = file;
    state.filePath = path ? path : "";
    state.fileSize = size;
    return true;
}

} // extern "C"

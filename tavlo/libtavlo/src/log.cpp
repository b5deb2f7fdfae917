// Logging: one line per call to standard error, the optional log file and the capture hook.
// Any thread. One recursive lock serialises the outputs, so lines never interleave and a
// handler that is being removed has finished its last call once tavlo_log_set_handler returns;
// it is recursive because a handler may itself log.
#include <tavlo/base.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct LogState {
    std::recursive_mutex lock;
    tavlo_log_handler_t handler = nullptr;
    void* handlerParam = nullptr;
    bool quiet = false;
    FILE* file = nullptr;
};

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

void writeFileLine(FILE* file, int level, const std::string& line) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    fprintf(file, "%02d:%02d:%02d.%03ld %s: %s\n", local.tm_hour, local.tm_min, local.tm_sec,
            now.tv_nsec / 1000000, levelName(level), line.c_str());
    fflush(file);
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
        writeFileLine(state.file, level, line);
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
    LogState& state = logState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (state.file)
        fclose(state.file);
    state.file = file;
    return true;
}

} // extern "C"

/*
 * Gathers log messages in memory so that a test can ask which were written. The constructor
 * registers a static callback with the object's own address, the callback appends each message,
 * and the queries read the list under the same mutex, so logging and reading may happen on
 * different threads.
 */
#pragma once
// Collects the host log lines written while it exists.
#include <tavlo/base.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class LogCapture {
  public:
    LogCapture() { tavlo_log_set_handler(&LogCapture::collect, this, true); }
    ~LogCapture() { tavlo_log_set_handler(nullptr, nullptr, false); }
    // The registered handler points at this one object; a copy would receive no lines.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> guard(mutex);
        return captured;
    }
    size_t count(const std::string& line) const {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<size_t>(std::count(captured.begin(), captured.end(), line));
    }
    bool contains(const std::string& line) const { return count(line) > 0; }
    bool containsPrefix(const std::string& prefix) const {
        std::lock_guard<std::mutex> guard(mutex);
        return std::any_of(captured.begin(), captured.end(), [&](const std::string& l) {
            // A line shorter than the prefix compares unequal, so no length check is needed.
            return l.compare(0, prefix.size(), prefix) == 0;
        });
    }

  private:
    static void collect(int, const char* message, void* param) {
        auto* self = static_cast<LogCapture*>(param);
        std::lock_guard<std::mutex> guard(self->mutex);
        self->captured.emplace_back(message);
    }

    mutable std::mutex mutex;
    std::vector<std::string> captured;
};

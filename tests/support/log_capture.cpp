/*
 * The constructor installs a log handler that appends each line under a mutex, and the destructor
 * clears it. The query methods work on a copy taken by lines(), so logging threads are not held up
 * during a search.
 */
#include "log_capture.h"

#include <thread>

#include <tavlo/base.h>

LogCapture::LogCapture() {
    tavlo_log_set_handler(&LogCapture::handle, this, true);
}

LogCapture::~LogCapture() {
    tavlo_log_set_handler(nullptr, nullptr, false);
}

// Static because the handler is a plain function pointer; param carries the object.
void LogCapture::handle(int level, const char* message, void* param) {
    auto* self = static_cast<LogCapture*>(param);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.push_back({level, message});
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> result;
    for (const LogLine& line : lines())
        result.push_back(line.text);
    return result;
}

size_t LogCapture::count(const std::string& text) const {
    size_t found = 0;
    for (const LogLine& line : lines())
        found += line.text == text;
    return found;
}

size_t LogCapture::countContaining(const std::string& part) const {
    size_t found = 0;
    for (const LogLine& line : lines())
        found += line.text.find(part) != std::string::npos;
    return found;
}

bool LogCapture::containsPrefix(const std::string& prefix) const {
    // A line shorter than the prefix compares unequal, so it needs no length check.
    for (const LogLine& line : lines())
        if (line.text.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

bool LogCapture::waitFor(const std::string& part, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!contains(part)) {
        // The time is checked only after a failed search, so even a zero limit looks once.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/*
 * Collects the library's log lines for tests. The constructor registers a static handler with the
 * object as its parameter, and the destructor clears it. The handler appends under the mutex,
 * while searches run on a copy, so other threads can keep logging.
 */
#include "log_capture.h"

#include <tavlo/base.h>

LogCapture::LogCapture() {
    tavlo_log_set_handler(&LogCapture::handle, this, true);
}

LogCapture::~LogCapture() {
    tavlo_log_set_handler(nullptr, nullptr, false);
}

void LogCapture::handle(int level, const char* message, void* param) {
    auto* self = static_cast<LogCapture*>(param);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.push_back({level, message});
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

// Counts exact matches only; contains() looks for a part.
size_t LogCapture::count(const std::string& text) const {
    size_t found = 0;
    for (const LogLine& line : lines())
        found += line.text == text;
    return found;
}

bool LogCapture::contains(const std::string& part) const {
    for (const LogLine& line : lines()) {
        if (line.text.find(part) != std::string::npos)
            return true;
    }
    return false;
}

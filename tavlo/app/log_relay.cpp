#include "log_relay.h"

#include <cstdio>

#include <tavlo/base.h>

#include "app_paths.h"

LogRelay::LogRelay(bool verbose) : verbose_(verbose) {
    std::string path = logFilePath();
    std::string folder = path.substr(0, path.find_last_of('/'));
    if (tavlo_make_dirs(folder.c_str()) != 0 || !tavlo_log_set_file(path.c_str()))
        std::fprintf(stderr, "tavlo: warning: cannot open the log file %s\n", path.c_str());
    tavlo_log_set_handler(&LogRelay::handle, this, true);
}

LogRelay::~LogRelay() {
    tavlo_log_set_handler(nullptr, nullptr, false);
    tavlo_log_set_file(nullptr);
}

void LogRelay::addWatcher(Watcher watcher) {
    std::lock_guard<std::mutex> lock(mutex_);
    watchers_.push_back(std::move(watcher));
}

void LogRelay::handle(int level, const char* message, void* param) {
    auto* self = static_cast<LogRelay*>(param);
    if (self->verbose_ || level <= TAVLO_LOG_WARNING)
        std::fprintf(stderr, "%s\n", message);
    std::lock_guard<std::mutex> lock(self->mutex_);
    for (const Watcher& watcher : self->watchers_)
        watcher(level, message);
}

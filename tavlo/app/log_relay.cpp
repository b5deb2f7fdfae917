#include "log_relay.h"

#include <cstdio>

#include <QString>
#include <QtGlobal>

#include <tavlo/base.h>

#include "app_paths.h"

namespace {
// Qt's own messages go to our log like everything else. Its warnings are mostly about the
// environment of a headless run (no runtime folder, no display) rather than about the work,
// so they count as info: in the log file, and on standard error only when verbose.
void routeQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    int level = TAVLO_LOG_DEBUG;
    switch (type) {
    case QtDebugMsg:
        level = TAVLO_LOG_DEBUG;
        break;
    case QtInfoMsg:
    case QtWarningMsg:
        level = TAVLO_LOG_INFO;
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        level = TAVLO_LOG_ERROR;
        break;
    }
    tavlo_log(level, "[Qt] %s", message.toLocal8Bit().constData());
}
} // namespace

LogRelay::LogRelay(bool verbose) : verbose_(verbose) {
    std::string path = logFilePath();
    std::string folder = path.substr(0, path.find_last_of('/'));
    if (path.empty())
        std::fprintf(stderr,
                     "tavlo: warning: no home folder is known; nothing is logged to a file\n");
    else if (tavlo_make_dirs(folder.c_str()) != 0 || !tavlo_log_set_file(path.c_str()))
        std::fprintf(stderr, "tavlo: warning: cannot open the log file %s\n", path.c_str());
    tavlo_log_set_handler(&LogRelay::handle, this, true);
    qInstallMessageHandler(routeQtMessage);
}

LogRelay::~LogRelay() {
    qInstallMessageHandler(nullptr);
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

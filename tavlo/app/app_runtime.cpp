#include "app_runtime.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>

#include <tavlo/frontend-api.h>
#include <tavlo/source.h>

#include "app_thread.h"
#include "command_error.h"
#include "file_source.h"
#include "thread_outcome.h"

namespace {
// Deferred deletions can post further deletions (an effect releasing its parts); a few
// rounds settle every chain we know of.
constexpr int deferredDeleteRounds = 4;
} // namespace

void printError(const std::string& message) {
    std::fprintf(stderr, "tavlo: error: %s\n", message.c_str());
}

std::unique_ptr<QCoreApplication> AppRuntime::makeApplication(int& argc, char** argv,
                                                              const RuntimeOptions& options) {
    if (options.windowed)
        return std::make_unique<QApplication>(argc, argv);
    if (!options.paints)
        return std::make_unique<QCoreApplication>(argc, argv);
    // Painting without windows uses the offscreen platform, which needs no display. A
    // platform the user chose is left alone.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return std::make_unique<QGuiApplication>(argc, argv);
}

AppRuntime::AppRuntime(int& argc, char** argv, const RuntimeOptions& options)
    : log_(options.verbose), app_(makeApplication(argc, argv, options)) {
    ASSERT_APP_THREAD(AppThread::Main);
    for (const LogRelay::Watcher& watcher : options.logWatchers)
        log_.addWatcher(watcher);
    tavlo_frontend_set_safe_mode(options.safeMode);
    if (!tavlo_reset_audio(options.sampleRate, options.speakers))
        throw CommandError(exitFailure, "cannot set the audio output to " +
                                            std::to_string(options.sampleRate) + " Hz");
    registerFileSourceType();
    modules_ = loadAllModules();
    settings_ = std::make_unique<SettingsWorker>();
    videoTicker_ = std::make_unique<VideoTicker>();
}

AppRuntime::~AppRuntime() {
    ASSERT_APP_THREAD(AppThread::Main);
    videoTicker_.reset();
    settings_.reset();
    // Effects of destroyed filters are deleted later on this thread, and their filters'
    // records with them; all of it has to happen while the module's code is still mapped.
    for (int round = 0; round < deferredDeleteRounds; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    unloadAllModules();
}

int AppRuntime::run(const Command& command) {
    ASSERT_APP_THREAD(AppThread::Main);
    int exitCode = exitFailure;
    std::thread commandThread([&] {
        setCurrentAppThread(AppThread::Command);
        nameCurrentThread("tavlo-command");
        try {
            exitCode = command(*this);
        } catch (const CommandError& error) {
            printError(error.what());
            exitCode = error.exitCode();
        } catch (const std::exception& error) {
            printError(error.what());
            exitCode = exitFailure;
        }
        // Posted, so that it also works when the loop has not started yet.
        mainThreadCalls_.post([] { QCoreApplication::exit(0); });
    });
    app_->exec();
    commandThread.join();
    return exitCode;
}

void AppRuntime::runOnMainThread(const std::function<void()>& fn) {
    ASSERT_APP_THREAD(AppThread::Command);
    // Waiting on a promise rather than on Qt's blocking queued connection lets what fn throws
    // reach the caller (thread_outcome.h) and keeps the hand-over visible to ThreadSanitizer.
    ThreadOutcome<void> outcome;
    mainThreadCalls_.post(outcome.task(fn));
    outcome.take();
}

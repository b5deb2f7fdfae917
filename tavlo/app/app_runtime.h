#pragma once
// The running host: the Qt application on the main thread, the log, the audio output
// format, the modules, the settings thread and the video thread. A command's work runs on
// a command thread while the main thread runs the Qt event loop, because modules rely on
// that loop (effects are destroyed with deleteLater, parameter drains are queued onto it).
#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>

#include <tavlo/audio.h>

#include "log_relay.h"
#include "main_thread_calls.h"
#include "module_host.h"
#include "settings_worker.h"
#include "video_ticker.h"

struct RuntimeOptions {
    bool safeMode = false; // the front end's safe mode: modules hosting third-party code decline
    bool verbose = false;  // every log line on standard error, not only warnings and errors
    bool windowed = false; // shows windows: a widget application on Qt's default platform
    // Draws images with text (the --plot PNG): a GUI application, offscreen. Commands that
    // need neither get a core application: no platform plug-in, no fonts, quicker to start
    // and to end.
    bool paints = false;
    uint32_t sampleRate = 48000;
    tavlo_speaker_layout speakers = TAVLO_SPEAKERS_STEREO;
    // Installed before the modules load, so that they also see the lines of the start-up.
    std::vector<LogRelay::Watcher> logWatchers;
};

class AppRuntime {
  public:
    // Main thread: brings the host up, modules included.
    AppRuntime(int& argc, char** argv, const RuntimeOptions& options);
    // Main thread: stops the threads, runs the deferred deletions, unloads the modules.
    ~AppRuntime();
    AppRuntime(const AppRuntime&) = delete;
    AppRuntime& operator=(const AppRuntime&) = delete;

    using Command = std::function<int(AppRuntime&)>;
    // Main thread: runs command on the command thread while the event loop runs; returns its
    // exit code. A CommandError from it is printed as one line and gives its exit code.
    int run(const Command& command);

    // Command thread: the settings thread, for create, update, save and destroy.
    SettingsWorker& settings() { return *settings_; }
    // Any thread.
    const std::vector<ModuleRecord>& modules() const { return modules_; }
    LogRelay& log() { return log_; }
    // Command thread: runs fn on the main thread and waits for it (property sheets).
    void runOnMainThread(const std::function<void()>& fn);

  private:
    // Main thread, before any Qt object: the application object the command needs.
    static std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv,
                                                             const RuntimeOptions& options);

    LogRelay log_;
    std::unique_ptr<QCoreApplication> app_;
    MainThreadCalls mainThreadCalls_; // lives on the main thread, after app_
    std::vector<ModuleRecord> modules_;
    std::unique_ptr<SettingsWorker> settings_;
    std::unique_ptr<VideoTicker> videoTicker_;
};

// Any thread: prints "tavlo: error: message" as one line on standard error.
void printError(const std::string& message);

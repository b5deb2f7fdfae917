#pragma once
// Routes the host library's log: every line goes to the log file (the library writes it);
// standard error gets warnings and errors only, or everything in verbose mode, so that a
// command's own output stays readable. Commands may watch the lines as they pass.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class LogRelay {
  public:
    using Watcher = std::function<void(int level, const std::string& line)>;

    // Main thread: opens <config home>/tavlo/logs/tavlo.log (creating the folder) and installs
    // the handler. A log file that cannot be opened is reported and otherwise ignored.
    explicit LogRelay(bool verbose);
    // Main thread: removes the handler and closes the log file.
    ~LogRelay();
    LogRelay(const LogRelay&) = delete;
    LogRelay& operator=(const LogRelay&) = delete;

    // Any thread: watcher sees every later line (on the logging thread; keep it short).
    void addWatcher(Watcher watcher);

  private:
    // logging thread
    static void handle(int level, const char* message, void* param);

    const bool verbose_;
    std::mutex mutex_;
    std::vector<Watcher> watchers_; // guarded by mutex_
};

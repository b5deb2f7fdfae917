#pragma once
// The settings thread: a single worker that runs tasks in the order they were posted. Filter
// create, update, save and destroy all run here, as the modules expect of the host.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "thread_outcome.h"

class SettingsWorker {
  public:
    // Main thread: starts the worker thread.
    SettingsWorker();
    // Main thread: runs what is still queued, then joins.
    ~SettingsWorker();
    SettingsWorker(const SettingsWorker&) = delete;
    SettingsWorker& operator=(const SettingsWorker&) = delete;

    // Any thread except the settings thread itself: queues the task.
    void post(std::function<void()> task);

    // Any thread except the settings thread (which would wait on itself): runs fn on the
    // settings thread and returns its result once it has run; what fn throws arrives as a
    // CommandError with its text (thread_outcome.h).
    template <typename Fn> auto run(Fn fn) -> std::invoke_result_t<Fn> {
        ThreadOutcome<std::invoke_result_t<Fn>> outcome;
        post(outcome.task(fn));
        return outcome.take();
    }

  private:
    void loop(); // settings thread

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_; // guarded by mutex_
    bool stopping_ = false;                   // guarded by mutex_
    std::thread thread_;
};

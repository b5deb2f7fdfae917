/*
 * Runs queued tasks one at a time on a thread that lives as long as the object; post() fills the
 * queue and loop() drains it under the same mutex.
 */
#include "settings_worker.h"

#include "app_thread.h"

// thread_ is the last member, so the mutex and queue exist before loop() touches them.
SettingsWorker::SettingsWorker() : thread_([this] { loop(); }) {}

SettingsWorker::~SettingsWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SettingsWorker::post(std::function<void()> task) {
    assert(currentAppThread() != AppThread::Settings);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SettingsWorker::loop() {
    setCurrentAppThread(AppThread::Settings);
    nameCurrentThread("tavlo-settings");
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty())
            return; // stopping, and everything queued before the stop has run
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // Unlocked while the task runs, so post() need not wait for it.
        lock.unlock();
        task();
        lock.lock();
    }
}

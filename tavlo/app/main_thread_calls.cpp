/*
 * Posted functions wait in queue_ until a 2 ms timer has drain run the whole batch in order.
 */
#include "main_thread_calls.h"

#include "app_thread.h"

namespace {
constexpr int drainIntervalMs = 2;
}

MainThreadCalls::MainThreadCalls() {
    ASSERT_APP_THREAD(AppThread::Main);
    QObject::connect(&timer_, &QTimer::timeout, [this] { drain(); });
    timer_.start(drainIntervalMs);
}

void MainThreadCalls::post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(fn));
}

void MainThreadCalls::drain() {
    ASSERT_APP_THREAD(AppThread::Main);
    std::deque<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapped out so that the functions run unlocked: one that calls post does not deadlock,
        // and its function waits for the next drain.
        due.swap(queue_);
    }
    for (std::function<void()>& fn : due)
        fn();
}

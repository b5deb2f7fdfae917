/*
 * Posted functions pass to the main thread through a locked queue, and each post adds one to an
 * eventfd whose notifier has the event loop empty that queue.
 */
#include "main_thread_calls.h"

#include <cstdint>

#include <QSocketNotifier>
#include <sys/eventfd.h>
#include <unistd.h>

#include "app_thread.h"

namespace {
constexpr int fallbackDrainIntervalMs = 2;
}

MainThreadCalls::MainThreadCalls() {
    ASSERT_APP_THREAD(AppThread::Main);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
        wakeWatch_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
        QObject::connect(wakeWatch_.get(), &QSocketNotifier::activated, [this] {
            // Reading returns the sum of the writes and sets it back to zero: three quick posts
            // may cost one wake-up. Left unread, the notifier would keep firing.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
            drain();
        });
        return;
    }
    QObject::connect(&timer_, &QTimer::timeout, [this] { drain(); });
    timer_.start(fallbackDrainIntervalMs);
}

MainThreadCalls::~MainThreadCalls() {
    // The notifier watches the descriptor, so it goes before the close.
    wakeWatch_.reset();
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

void MainThreadCalls::post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    }
}

void MainThreadCalls::drain() {
    ASSERT_APP_THREAD(AppThread::Main);
    // Swapped out so that the functions run without the lock: one that posts again does not
    // deadlock, and its function waits for the next drain.
    std::deque<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        due.swap(queue_);
    }
    for (std::function<void()>& fn : due)
        fn();
}

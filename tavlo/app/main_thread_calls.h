#pragma once
// Runs functions on the Qt main thread, handed over from any other thread. The hand-over is a
// queue under a mutex of ours that a timer on the main thread drains, not a posted Qt event or
// QMetaObject::invokeMethod: Qt's event queue synchronises in code ThreadSanitizer cannot see,
// so everything that crossed it (the event, the functor and its deletion) was reported as a
// race. A few milliseconds of latency are nothing for what the commands hand over.
#include <deque>
#include <functional>
#include <mutex>

#include <QTimer>

class MainThreadCalls {
  public:
    // Main thread, once the application object exists: starts the timer.
    MainThreadCalls();
    MainThreadCalls(const MainThreadCalls&) = delete;
    MainThreadCalls& operator=(const MainThreadCalls&) = delete;

    // Any thread: fn runs on the main thread's event loop, in posting order.
    void post(std::function<void()> fn);

  private:
    void drain(); // main thread

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_; // guarded by mutex_
    QTimer timer_;                            // main thread
};

#pragma once
// Runs functions on the Qt main thread, handed over from any other thread but the audio
// threads. The hand-over is a queue under a mutex of ours, not a posted Qt event or
// QMetaObject::invokeMethod: Qt's event queue synchronises in code ThreadSanitizer cannot see,
// so everything that crossed it (the event, the functor and its deletion) was reported as a
// race. A post wakes the main thread through an eventfd that the event loop watches, so an
// idle main thread sleeps (no polling timer); should the eventfd be refused, a timer drains
// the queue every few milliseconds instead.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <QTimer>

class QSocketNotifier;

class MainThreadCalls {
  public:
    // Main thread, once the application object exists: starts watching for posts.
    MainThreadCalls();
    ~MainThreadCalls();
    MainThreadCalls(const MainThreadCalls&) = delete;
    MainThreadCalls& operator=(const MainThreadCalls&) = delete;

    // Any thread but an audio thread (it makes a system call): fn runs on the main thread's
    // event loop, in posting order.
    void post(std::function<void()> fn);

  private:
    void drain(); // main thread

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;    // guarded by mutex_
    int wakeFd_ = -1;                            // eventfd, -1 when refused
    std::unique_ptr<QSocketNotifier> wakeWatch_; // main thread
    QTimer timer_;                               // main thread: the fallback
};

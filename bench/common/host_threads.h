#pragma once
// The threads a real host has around the audio work: the calling thread is the main thread and
// runs the Qt event loop (effect destruction, queued restarts, the output-change drain timer)
// while the work runs on a thread of its own, as the host's audio and settings threads do.
#include "hosting/vst3_host_app.h"

#include "threads/thread_role.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace bench {

// Main thread: runs work() on another thread and the event loop here until it is done.
template <typename Work> int runBesideMainLoop(QCoreApplication& app, Work work) {
    int result = 0;
    std::thread worker([&] {
        result = work();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();
    return result;
}

// Main thread (the program's main): a Qt application on the offscreen platform and the host
// context, then work(argc, argv) beside the running event loop; returns work's result.
inline int runAsHost(int argc, char** argv, int (*work)(int, char**)) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication app(argc, argv);
    createHostApp();
    // The benchmarks call the hosting core directly, on threads without a role.
    orvane::trustThreadsWithoutRole();
    const int result = runBesideMainLoop(app, [&] { return work(argc, argv); });
    hostApp.reset();
    return result;
}

// Any thread but the main one: deletes object on the main thread (deleteLater) and waits
// until it is gone, so that the next load never overlaps its teardown.
inline void deleteOnMainThread(QObject* object) {
    std::atomic<bool> gone{false};
    QObject::connect(
        object, &QObject::destroyed, object, [&gone]() { gone = true; }, Qt::DirectConnection);
    object->deleteLater();
    while (!gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace bench

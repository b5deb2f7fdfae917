#pragma once
// Debug-build checks of the thread a call runs on. Only the Qt main thread can be named cheaply
// (through the application object); the audio and settings threads belong to the host and are
// documented at each declaration instead.
#include <QCoreApplication>
#include <QThread>
#include <cassert>

namespace orvane {

// True when no Qt application exists yet (nothing to compare against) or when the caller runs
// on the thread that owns it.
inline bool onQtMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || app->thread() == QThread::currentThread();
}

} // namespace orvane

#define ORVANE_ASSERT_MAIN_THREAD() assert(orvane::onQtMainThread())

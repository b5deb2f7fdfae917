#pragma once
// Runs what the Qt main thread (the test's main thread) has queued: parameter drains and the
// deferred destruction of effects.
#include <QCoreApplication>
#include <QEvent>

inline void runMainThread() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

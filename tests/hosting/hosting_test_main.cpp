// Test main of the hosting tests: a Qt application on the main thread (drains and deferred
// deletions run there) and the process-wide host context, as the module sets them up.
#include "hosting/vst3_host_app.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// ThreadSanitizer cannot see the ordering Qt gives a queued call: the call object and its event
// are built on the posting thread and handed over through Qt's event queue, whose futex-based
// lock is not instrumented. Reading the call's captures on the receiving thread (inside Qt's
// functor-slot glue) and freeing the event after delivery are therefore reported as races
// although postEvent orders them.
extern "C" const char* __tsan_default_suppressions() {
    return "race:qobjectdefs_impl.h\n"
           "race:QCoreApplicationPrivate::sendPostedEvents\n";
}

int main(int argc, char** argv) {
    // Test discovery runs the binary without the test environment; there is no display then.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    createHostApp();
    const int result = RUN_ALL_TESTS();
    hostApp.reset();
    return result;
}

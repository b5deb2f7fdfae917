// Test main of the hosting tests: a Qt core application on the main thread (drains and deferred
// deletions run there; no widgets, as the hosting core needs none) and the process-wide host
// context, as the module sets them up.
#include "hosting/vst3_host_app.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "threads/thread_role.h"

#include <cstdlib>

int main(int argc, char** argv) {
    // Test discovery runs the binary without the test environment; there is no display then.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // The tests call the hosting core directly on threads of their own, in every role.
    orvane::trustThreadsWithoutRole();
    QCoreApplication app(argc, argv);
    createHostApp();
    const int result = RUN_ALL_TESTS();
    hostApp.reset();
    return result;
}

// Test main of the editor tests: a private X server, a Qt application on it (xcb) and the
// process-wide host context. Without Xvfb the application runs offscreen and the tests skip.
#include "editor_test_support.h"
#include "hosting/vst3_host_app.h"
#include "leak_check.h"
#include "x_server.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "threads/thread_role.h"

#include <cstdlib>

namespace {
bool xServerRunning = false;
}

bool editorTestsHaveXServer() {
    return xServerRunning;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The tests call the hosting core directly on threads of their own, in every role.
    orvane::trustThreadsWithoutRole();
    // Test discovery only lists the tests: no server for that.
    XvfbServer xserver;
    xServerRunning = xserver.startForQt(GTEST_FLAG_GET(list_tests));
    int result = 0;
    {
        // Gone before the server is.
        QApplication app(argc, argv);
        createHostApp();
        result = RUN_ALL_TESTS();
        hostApp.reset();
    }
    checkLeaksBeforeLibraryTeardown();
    return result;
}

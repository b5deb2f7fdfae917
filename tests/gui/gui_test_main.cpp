// Test main of the window tests: a private X server, the application's runtime on it (Qt on
// xcb, the modules loaded, the settings and video threads), one configuration folder and a
// VST3 folder list of our fixtures and the machine's zam effects for the whole process.
// Without Xvfb the runtime comes up offscreen and the tests skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app_runtime.h"
#include "app_thread.h"
#include "gui_test_support.h"
#include "leak_check.h"
#include "temp_dir.h"
#include "x_server.h"

namespace {
bool xServerRunning = false;
AppRuntime* runtimeInstance = nullptr;
} // namespace

bool guiTestsHaveXServer() {
    return xServerRunning;
}

AppRuntime& guiTestRuntime() {
    return *runtimeInstance;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setCurrentAppThread(AppThread::Main);
    XvfbServer xserver;
    xServerRunning = xserver.startForQt(GTEST_FLAG_GET(list_tests));
    TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const char* fixtures = std::getenv("ORVANE_FIXTURE_DIR");
    std::string folders = std::string(fixtures ? fixtures : "") + ":/usr/lib/vst3";
    setenv("VST3_PATH", folders.c_str(), 1);
    int result = 0;
    {
        RuntimeOptions options;
        options.windowed = true;
        AppRuntime runtime(argc, argv, options);
        runtimeInstance = &runtime;
        result = RUN_ALL_TESTS();
        runtimeInstance = nullptr;
    }
    checkLeaksBeforeLibraryTeardown();
    return result;
}

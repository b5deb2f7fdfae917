// The test process is the host: its main thread is the main thread.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "threads/thread_role.h"

#include "hosting/vst3_host_app.h"
#include "module/module_state.h"

// The module defines this; the filter tests run without a module handle (no plug-in list).
tavlo_module_t* orvaneModuleHandle() {
    return nullptr;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // The tests call the hosting core directly on threads of their own, in every role.
    orvane::trustThreadsWithoutRole();
    createHostApp();
    int result = RUN_ALL_TESTS();
    hostApp.reset();
    return result;
}

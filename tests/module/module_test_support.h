/*
 * Fixture and path helpers for tests that load the built module into the host library. Before each
 * test the fixture makes an empty directory tree, points the configuration and plug-in search
 * variables at it and resets the host's audio; afterwards it deletes the tree. A test body then
 * installs the effects it needs, calls open and initializes the module itself.
 */
#pragma once
// The module test process as the host: a per-test configuration home and plug-in folder, log
// capture, and the Qt main thread (the test's main thread).
#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <tavlo/frontend-api.h>
#include <tavlo/tavlo.h>

#include "fixture_ids.h"
#include "log_capture.h"
#include "main_thread.h"
#include "test_sources.h"

namespace moduletest {

namespace fs = std::filesystem;

inline std::string buildDir() {
    // The variable must be set, as a std::string cannot be built from null.
    return std::getenv("ORVANE_BUILD_DIR");
}
inline std::string modulePath() {
    return buildDir() + "/lib/tavlo-plugins/orvane.so";
}
inline std::string moduleDataPath() {
    return buildDir() + "/share/tavlo-plugins/orvane";
}

// A per-test configuration home and plug-in folder.
class ModuleTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time apart.
        root = fs::temp_directory_path() /
               ("orvane-module-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so an earlier run may have left this directory behind.
        fs::remove_all(root);
        fs::create_directories(root / "config");
        fs::create_directories(root / "vst3");
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("VST3_PATH", (root / "vst3").c_str(), 1);
        tavlo_reset_audio(48000, TAVLO_SPEAKERS_STEREO);
    }
    void TearDown() override { fs::remove_all(root); }

    void installFixture(const char* name) {
        const fs::path bundle =
            fs::path(std::getenv("ORVANE_FIXTURE_DIR")) / (std::string(name) + ".vst3");
        // A link is enough: remove_all deletes the link and leaves the built bundle alone.
        fs::create_directory_symlink(bundle, root / "vst3" / (std::string(name) + ".vst3"));
    }

    // Only opens the module; the caller still has to call tavlo_init_module. A failed open is
    // recorded without ending the test, so callers assert on the returned pointer.
    tavlo_module_t* open(const std::string& dataPath = moduleDataPath()) {
        tavlo_module_t* module = nullptr;
        EXPECT_EQ(tavlo_open_module(&module, modulePath().c_str(), dataPath.c_str()),
                  TAVLO_MODULE_SUCCESS);
        return module;
    }

    fs::path root;
};

} // namespace moduletest

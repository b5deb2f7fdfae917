// Discovery through the real module: loading orvane starts orvane-scanner from beside the
// host's executable, and the module logs the list it loaded; unloading joins the reader.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include <tavlo/base.h>
#include <tavlo/module.h>

#include "log_capture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

class ModuleScan : public testing::Test {
  protected:
    // Both variables must be set before a test loads the module, so that its configuration and its
    // bundle search land in the temporary folder. The last argument 1 replaces values already in
    // the environment.
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("VST3_PATH", (dir / "vst3").c_str(), 1);
        fs::create_directories(dir / "vst3");
    }

    // The link throws if the label is already installed, so install each bundle once per test,
    // before loadModule().
    void install(const std::string& label) {
        fs::create_directory_symlink(std::string(ORVANE_SCANNER_BUNDLES) + "/" + label + ".vst3",
                                     dir / ("vst3/" + label + ".vst3"));
    }

    // The checks are EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns
    // a value.
    tavlo_module_t* loadModule() {
        tavlo_module_t* module = nullptr;
        EXPECT_EQ(tavlo_open_module(&module, ORVANE_MODULE, ORVANE_MODULE_DATA),
                  TAVLO_MODULE_SUCCESS);
        EXPECT_TRUE(module && tavlo_init_module(module));
        return module;
    }

    // Polls because the line comes from the module's reader. The whole line must match, and false
    // comes back after about 20 seconds without it.
    bool waitForLine(const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (log.count(text) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Declared before log, so the folder is still there when the log handler is removed.
    TempDir dir;
    LogCapture log;
};

TEST_F(ModuleScan, LoadScansAndLogsTheEffects) {
    install("InfoOnly");
    install("TwoClasses");
    install("Instrument");
    loadModule();
    ASSERT_TRUE(waitForLine("[VST3 Scanner] Available plugins:"));
    tavlo_unload_modules(); // joins the reader: every line is in

    EXPECT_EQ(log.count("[VST3 Scanner]   Info Delay"), 1u);
    EXPECT_EQ(log.count("[VST3 Scanner]   Two Effect"), 1u);
    EXPECT_EQ(log.count("[VST3 Scanner]   Two Effect 2"), 1u);
    // The Instrument bundle was installed too, yet its class must not be listed.
    EXPECT_EQ(log.count("[VST3 Scanner]   Instrument Effect"), 0u);
    EXPECT_TRUE(log.contains("[VST3 Scanner] Completed scan in "));
    EXPECT_TRUE(fs::is_regular_file(dir / "config/tavlo/plugin_config/orvane/vst3list.json"));
}

TEST_F(ModuleScan, NoBundleStillLoadsTheModule) {
    loadModule();
    // Checked straight after loading, with no wait: both lines must be logged by the time
    // loadModule() returns.
    EXPECT_EQ(log.count("Orvane: install VST3s before using this plugin."), 1u);
    EXPECT_EQ(log.count("Orvane: no VST3 found or scanner could not be started."), 1u);
    tavlo_unload_modules();
    EXPECT_FALSE(fs::exists(dir / "config/tavlo/plugin_config/orvane/vst3list.json"));
}

} // namespace

// The module side of discovery when the scanner cannot be started at all: this test program
// lives in a folder without an orvane-scanner beside it. The list the last scan wrote stays in
// use, and the log says why.
#include <filesystem>

#include <gtest/gtest.h>

#include <tavlo/base.h>
#include <tavlo/module.h>

#include "discovery/plugin_list_file.h"
#include "discovery/scanner_launcher.h"
#include "log_capture.h"
#include "module/module_state.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {
tavlo_module_t* probeModule = nullptr;
} // namespace

tavlo_module_t* orvaneModuleHandle() {
    return probeModule;
}

TEST(UnstartableScanner, PreviousListStaysInUseAndTheLogSaysWhy) {
    TempDir dir;
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("VST3_PATH", (dir / "vst3").c_str(), 1);
    fs::create_directories(dir / "vst3/Echo.vst3");
    ASSERT_EQ(tavlo_open_module(&probeModule, ORVANE_PROBE_MODULE, nullptr), TAVLO_MODULE_SUCCESS);
    char* listPath = tavlo_module_get_config_path(probeModule, kPluginListFileName);
    ASSERT_NE(listPath, nullptr);
    fs::create_directories(fs::path(listPath).parent_path());
    VST3PluginInfo echo;
    echo.name = "Echo";
    echo.id = "0123456789ABCDEF0123456789ABCDEF";
    echo.path = dir / "vst3/Echo.vst3";
    echo.pluginName = "Echo";
    echo.isFX = true;
    ASSERT_TRUE(writePluginList(listPath, {echo}));
    tavlo_free(listPath);

    LogCapture log;
    EXPECT_FALSE(startScanner(orvaneModuleHandle(), nullptr));
    EXPECT_TRUE(scanFinished.load());
    auto list = pluginListSnapshot();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->entries.size(), 1u);
    EXPECT_EQ(list->entries[0].name, "Echo");
    // The reason names the program looked for and what stopped it.
    const std::string reason = "/orvane-scanner: No such file or directory";
    EXPECT_EQ(list->problem.rfind("the scanner could not be started: ", 0), 0u) << list->problem;
    EXPECT_NE(list->problem.find(reason), std::string::npos) << list->problem;
    EXPECT_TRUE(log.contains("[VST3 Scanner] Could not start scanner"));
    EXPECT_TRUE(log.contains(reason + "); keeping the previous list"));
    stopScanner();
}

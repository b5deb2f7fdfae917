// The module side of discovery against a stand-in scanner (or the real one through it):
// outcomes, the list it loads, error output, the bounded stop and rescans.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include <tavlo/base.h>
#include <tavlo/module.h>
#include <tavlo/source.h>

#include "discovery/plugin_list_file.h"
#include "discovery/scanner_launcher.h"
#include "log_capture.h"
#include "module/module_state.h"
#include "sanitizer_exit.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

tavlo_module_t* probeModule = nullptr;
} // namespace

tavlo_module_t* orvaneModuleHandle() {
    return probeModule;
}

namespace {

std::atomic<int> propertyRefreshes{0};

void countRefresh(tavlo_source_t*, void*) {
    ++propertyRefreshes;
}

void* createProbeSource(tavlo_data_t*, tavlo_source_t*) {
    static int data;
    return &data;
}

class Launcher : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(tavlo_open_module(&probeModule, ORVANE_PROBE_MODULE, nullptr),
                  TAVLO_MODULE_SUCCESS);
        tavlo_source_info info{};
        info.id = "launcher_probe_source";
        info.type = TAVLO_SOURCE_TYPE_INPUT;
        info.create = createProbeSource;
        tavlo_register_source(&info);
        tavlo_set_update_properties_handler(countRefresh, nullptr);
    }

    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("VST3_PATH", (dir / "vst3").c_str(), 1);
        setenv("ORVANE_REAL_SCANNER", ORVANE_REAL_SCANNER, 1);
        fs::create_directories(dir / "vst3/Present.vst3");
        propertyRefreshes = 0;
    }

    void TearDown() override {
        stopScanner();
        for (const char* name :
             {"ORVANE_FAKE_SCANNER", "ORVANE_FAKE_STDOUT", "ORVANE_FAKE_STDERR", "ORVANE_FAKE_LIST",
              "ORVANE_FAKE_CHUNK", "ORVANE_SCAN_STALL_TIMEOUT", "ORVANE_SCAN_TIMEOUT"})
            unsetenv(name);
    }

    void fake(const char* mode, const std::string& out = "", const std::string& err = "") {
        setenv("ORVANE_FAKE_SCANNER", mode, 1);
        setenv("ORVANE_FAKE_STDOUT", out.c_str(), 1);
        setenv("ORVANE_FAKE_STDERR", err.c_str(), 1);
    }

    // A list file the fake copies into place.
    void fakeList(const std::vector<VST3PluginInfo>& entries) {
        const std::string prepared = dir / "prepared.json";
        ASSERT_TRUE(writePluginList(prepared, entries));
        setenv("ORVANE_FAKE_LIST", prepared.c_str(), 1);
    }

    VST3PluginInfo bundleEntry(const std::string& name, const std::string& bundle, bool isFX = true,
                               const std::string& id = "0123456789ABCDEF0123456789ABCDEF") {
        VST3PluginInfo info;
        info.name = name;
        info.id = id;
        info.path = dir / ("vst3/" + bundle + ".vst3");
        fs::create_directories(info.path);
        info.pluginName = bundle;
        info.isFX = isFX;
        return info;
    }

    static bool waitFinished() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!scanFinished.load(std::memory_order_acquire)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Lines the reader logged about the list, in order.
    std::vector<std::string> scannerLines() const {
        std::vector<std::string> found;
        for (const LogLine& line : log.lines()) {
            // The scanner's own error text (its timing line) is logged too; not ours. Debug
            // lines (where each effect's bundle is) are for log readers, not for people.
            if (line.level != TAVLO_LOG_DEBUG && line.text.rfind("[VST3 Scanner]", 0) == 0 &&
                line.text.find(" ms, found ") == std::string::npos)
                found.push_back(line.text);
        }
        return found;
    }

    TempDir dir;
    LogCapture log;
};

TEST_F(Launcher, NoBundleStartsNoScanner) {
    fs::remove_all(dir / "vst3");
    EXPECT_FALSE(startScanner(orvaneModuleHandle(), nullptr));
    EXPECT_TRUE(scanFinished.load());
    EXPECT_EQ(log.count("Orvane: install VST3s before using this plugin."), 1u);
    auto list = pluginListSnapshot();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->entries.empty());
}

TEST_F(Launcher, RealScannerListIsLoadedSortedAndCounted) {
    fake("exec");
    const std::string bundles = ORVANE_SCANNER_BUNDLES;
    fs::create_directory_symlink(bundles + "/TwoClasses.vst3", dir / "vst3/TwoClasses.vst3");
    fs::create_directory_symlink(bundles + "/InfoOnly.vst3", dir / "vst3/InfoOnly.vst3");
    fs::create_directory_symlink(bundles + "/Instrument.vst3", dir / "vst3/Instrument.vst3");
    fs::remove_all(dir / "vst3/Present.vst3");

    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    auto list = pluginListSnapshot();
    ASSERT_TRUE(list);
    std::vector<std::string> names;
    for (const auto& info : list->entries)
        names.push_back(info.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Info Delay", "Instrument Effect", "Two Effect",
                                               "Two Effect 2"}));
    EXPECT_EQ(list->countForPath(dir / "vst3/TwoClasses.vst3"), 2u);
    EXPECT_EQ(list->countForPath(dir / "vst3/InfoOnly.vst3"), 1u);

    const std::vector<std::string> expectedLog{
        "[VST3 Scanner] Available plugins:", "[VST3 Scanner]   Info Delay",
        "[VST3 Scanner]   Two Effect", "[VST3 Scanner]   Two Effect 2"};
    EXPECT_EQ(scannerLines(), expectedLog);                         // instruments are not logged
    EXPECT_TRUE(log.contains("[VST3 Scanner] Completed scan in ")); // the error text, one line
}

TEST_F(Launcher, AStartWhileAReaderExistsIsRefusedInEveryBuild) {
    fake("script", "VST3_SCAN_DONE\n");
    fakeList({bundleEntry("Upper", "Upper", true, "ABCDEF0123456789ABCDEF0123456789")});
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    EXPECT_FALSE(startScanner(orvaneModuleHandle(), nullptr)) << "stopScanner has not run";
    EXPECT_EQ(log.count("[VST3 Scanner] startScanner refused: a reader thread exists"), 1u);
    EXPECT_TRUE(findPluginByClassId("ABCDEF0123456789ABCDEF0123456789"))
        << "the running scan's list stays";
}

TEST_F(Launcher, LookupByClassIdIsCaseSensitive) {
    fake("script", "VST3_SCAN_DONE\n");
    fakeList({bundleEntry("Upper", "Upper", true, "ABCDEF0123456789ABCDEF0123456789")});
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    auto found = findPluginByClassId("ABCDEF0123456789ABCDEF0123456789");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Upper");
    EXPECT_FALSE(findPluginByClassId("abcdef0123456789abcdef0123456789"));
}

struct OutcomeCase {
    const char* what;
    std::string out;
    std::vector<std::string> expectedLines; // "[VST3 Scanner]" lines in order
    size_t expectedEntries;
    const char* chunk = "5"; // bytes per write of the stand-in
};

void PrintTo(const OutcomeCase& param, std::ostream* os) {
    *os << param.what;
}

class LauncherOutcome : public Launcher, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(LauncherOutcome, OutputDecidesWhatIsLoaded) {
    fake("script", GetParam().out, "scanner says hello");
    setenv("ORVANE_FAKE_CHUNK", GetParam().chunk, 1);
    fakeList({bundleEntry("Echo", "Echo")});
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    auto list = pluginListSnapshot();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->entries.size(), GetParam().expectedEntries);
    EXPECT_EQ(scannerLines(), GetParam().expectedLines);
    EXPECT_EQ(log.count("scanner says hello"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, LauncherOutcome,
    testing::Values(OutcomeCase{"crlf",
                                "VST3_SCAN_DONE\r\n",
                                {"[VST3 Scanner] Available plugins:", "[VST3 Scanner]   Echo"},
                                1},
                    OutcomeCase{"after_noise",
                                "effect noise VST3_SCAN_DONE\n",
                                {"[VST3 Scanner] Available plugins:", "[VST3 Scanner]   Echo"},
                                1},
                    // Both tokens in the first read: the empty result wins.
                    OutcomeCase{"both_tokens",
                                "VST3_SCAN_DONE\nNO_VST3\n",
                                {"[VST3 Scanner] Available plugins:"},
                                0,
                                "64"},
                    // No token: the scan failed, and the list file (what the last good scan
                    // wrote) is offered all the same.
                    OutcomeCase{"no_line_end",
                                "VST3_SCAN_DONE",
                                {"[VST3 Scanner] Pipe closed before result",
                                 "[VST3 Scanner] Scan failed (the scanner ended without a result "
                                 "(exit status 0)); keeping the previous list",
                                 "[VST3 Scanner] Available plugins:", "[VST3 Scanner]   Echo"},
                                1}),
    [](const testing::TestParamInfo<OutcomeCase>& paramInfo) { return paramInfo.param.what; });

TEST_F(Launcher, DeletedBundlesLeaveAnEmptyList) {
    fake("script", "VST3_SCAN_DONE\n");
    const VST3PluginInfo gone = bundleEntry("Gone", "Gone");
    fakeList({gone});
    fs::remove_all(gone.path);
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    EXPECT_TRUE(pluginListSnapshot()->entries.empty());
    EXPECT_EQ(scannerLines(), (std::vector<std::string>{"[VST3 Scanner] Available plugins:"}));
}

TEST_F(Launcher, ListWithoutPluginsFailsToLoad) {
    fake("script", "VST3_SCAN_DONE\n");
    writeFile(dir / "prepared.json", R"({"version": 1})");
    setenv("ORVANE_FAKE_LIST", (dir / "prepared.json").c_str(), 1);
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(scannerLines(),
              (std::vector<std::string>{"[VST3 Scanner] Failed to load VST3 list"}));
    EXPECT_TRUE(pluginListSnapshot()->entries.empty());
}

TEST_F(Launcher, SilentScannerGivesOneEmptyInfoLine) {
    fake("script", "NO_VST3\n", "");
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    size_t emptyInfo = 0;
    for (const LogLine& line : log.lines())
        emptyInfo += line.level == TAVLO_LOG_INFO && line.text.empty();
    EXPECT_EQ(emptyInfo, 1u);
}

// Without draining, 1 MiB of error output fills the pipe and the scanner never prints its
// token: the reader would wait forever.
TEST_F(Launcher, LargeErrorOutputDoesNotBlockTheScanner) {
    fake("flood");
    fakeList({});
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    bool wholeText = false;
    for (const LogLine& line : log.lines())
        wholeText = wholeText || line.text == std::string(1 << 20, 'e');
    EXPECT_TRUE(wholeText);
}

TEST_F(Launcher, StopKillsAScannerThatNeverEnds) {
    fake("hang");
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    const auto before = std::chrono::steady_clock::now();
    stopScanner(std::chrono::milliseconds(200));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_TRUE(log.contains("[VST3 Scanner] Pipe closed before result"));
    EXPECT_FALSE(pluginListSnapshot()); // freed
}

TEST_F(Launcher, SnapshotIsEmptyWhileScanning) {
    fake("hang");
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    EXPECT_FALSE(pluginListSnapshot());
    EXPECT_FALSE(findPluginByClassId("0123456789ABCDEF0123456789ABCDEF"));
    stopScanner(std::chrono::milliseconds(50));
}

TEST_F(Launcher, RescanIsRefusedWhileAScanRunsAndRefreshesItsRequester) {
    tavlo_source_t* source = tavlo_source_create("launcher_probe_source", "probe", nullptr);
    ASSERT_TRUE(source);

    fake("hang");
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    EXPECT_FALSE(rescanPlugins(source)); // the running scan stays
    stopScanner(std::chrono::milliseconds(50));
    EXPECT_EQ(propertyRefreshes.load(), 0); // the load-time scan has no requester

    fake("script", "VST3_SCAN_DONE\n");
    const VST3PluginInfo echo = bundleEntry("Echo", "Echo");
    fakeList({echo});
    ASSERT_TRUE(rescanPlugins(source));
    ASSERT_TRUE(waitFinished());
    stopScanner(); // joins, so the refresh has happened
    EXPECT_EQ(propertyRefreshes.load(), 1);
    EXPECT_EQ(tavlo_source_refcount(source), 1); // the reader's reference was released
    tavlo_source_release(source);
}

TEST_F(Launcher, SnapshotOutlivesARescan) {
    fake("script", "VST3_SCAN_DONE\n");
    fakeList({bundleEntry("Echo", "Echo")});
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    std::shared_ptr<const VST3PluginList> held = pluginListSnapshot();
    ASSERT_TRUE(held);

    // Readers keep taking snapshots on another thread while the list is replaced.
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            if (auto list = pluginListSnapshot())
                for (const auto& info : list->entries)
                    (void)info.name.size();
            (void)findPluginByClassId("0123456789ABCDEF0123456789ABCDEF");
        }
    });
    ASSERT_TRUE(rescanPlugins(nullptr));
    ASSERT_TRUE(waitFinished());
    stop = true;
    reader.join();
    ASSERT_EQ(held->entries.size(), 1u);
    EXPECT_EQ(held->entries[0].name, "Echo");
}

// The real scanner with hostile bundles beside a good one: the module gets the good entries
// and the bundles given up, and logs them.
TEST_F(Launcher, HostileBundlesReachTheModuleAsSkipped) {
    fake("exec");
    setenv("ORVANE_SCAN_TIMEOUT", "0.5", 1);
    const std::string bundles = ORVANE_SCANNER_BUNDLES;
    fs::remove_all(dir / "vst3/Present.vst3");
    for (const char* label : {"TwoClasses", "CrashEntry", "HangEntry", "ThrowExit"})
        fs::create_directory_symlink(bundles + "/" + label + ".vst3",
                                     dir / ("vst3/" + std::string(label) + ".vst3"));
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    unsetenv("ORVANE_SCAN_TIMEOUT");
    auto list = pluginListSnapshot();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->entries.size(), 2u);
    EXPECT_TRUE(list->problem.empty());
    std::vector<std::string> skipped;
    for (const SkippedBundle& bundle : list->skipped)
        skipped.push_back(bundle.path + ": " + bundle.reason);
    const std::vector<std::string> expected{
        dir / "vst3/CrashEntry.vst3: " + kSegfaultReason,
        dir / "vst3/HangEntry.vst3: timed out after 0.5 s",
        dir / "vst3/ThrowExit.vst3: exception: fixture exit failure"};
    EXPECT_EQ(skipped, expected);
    for (const std::string& line : expected)
        EXPECT_EQ(log.count("[VST3 Scanner] Skipped " + line), 1u) << line;
}

// Helpers that bundles leave behind holding what they inherited (for 120 s) neither hold the
// scan nor the module's unload: the list arrives as soon as the scanner has ended.
TEST_F(Launcher, HelpersLeftBehindByBundlesDoNotHoldTheScan) {
    fake("exec");
    const std::string bundles = ORVANE_SCANNER_BUNDLES;
    const std::string pids = dir / "helpers.txt";
    setenv("ORVANE_FIXTURE_HELPER_PIDS", pids.c_str(), 1);
    fs::remove_all(dir / "vst3/Present.vst3");
    for (const char* label : {"TwoClasses", "HelperInGroup", "HelperDetached"})
        fs::create_directory_symlink(bundles + "/" + label + ".vst3",
                                     dir / ("vst3/" + std::string(label) + ".vst3"));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    const bool finished = waitFinished(); // at most 20 s, well below the helpers' 120 s
    std::shared_ptr<const VST3PluginList> list = pluginListSnapshot();
    stopScanner(); // the module's unload: at once
    const auto took = std::chrono::steady_clock::now() - start;
    unsetenv("ORVANE_FIXTURE_HELPER_PIDS");
    std::ifstream file(pids);
    std::string label;
    for (long pid; file >> label >> pid;)
        kill(static_cast<pid_t>(pid), SIGKILL); // nothing is left running after the test
    ASSERT_TRUE(finished);
    EXPECT_LT(took, std::chrono::seconds(30));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->problem.empty()) << list->problem;
    EXPECT_EQ(list->entries.size(), 4u);
}

// Two bundles with one class id: a warning, both entries, and a lookup that keeps the bundle
// a filter was saved with.
TEST_F(Launcher, DuplicateClassIdIsWarnedAndTheStoredPathWins) {
    fake("script", "VST3_SCAN_DONE\n");
    const std::string id = "0123456789ABCDEF0123456789ABCDEF";
    const VST3PluginInfo a = bundleEntry("Comp", "Original", true, id);
    const VST3PluginInfo b = bundleEntry("Impostor", "Impostor", true, id);
    fakeList({a, b});
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(pluginListSnapshot()->entries.size(), 2u);
    EXPECT_EQ(log.countContaining("[VST3 Scanner] Class id " + id + " is claimed by "), 1u);
    EXPECT_EQ(findPluginByClassId(id, a.path)->path, a.path);
    EXPECT_EQ(findPluginByClassId(id, b.path)->path, b.path);
    EXPECT_EQ(findPluginByClassId(id, "/gone.vst3")->name, "Comp"); // first in list order
}

// A scan that fails as a whole offers the last good list and says why.
TEST_F(Launcher, FailedScanKeepsTheLastGoodList) {
    fake("script", "", "scanner died");
    fakeList({bundleEntry("Echo", "Echo")});
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    auto list = pluginListSnapshot();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->entries.size(), 1u);
    EXPECT_EQ(list->problem, "the scanner ended without a result (exit status 0)");
    EXPECT_TRUE(log.contains("[VST3 Scanner] Scan failed ("));
}

// A scanner that stops moving outside bundle code (here after a sign of progress and some
// words on its error output) is ended by the watchdog, without anyone stopping the scan; the
// last good list is offered with the reason, in the log too.
TEST_F(Launcher, StalledScannerIsEndedAndTheLastGoodListKept) {
    fake("stall", "VST3_SCAN_PROGRESS\n", "walking a dead mount");
    fakeList({bundleEntry("Echo", "Echo")});
    setenv("ORVANE_SCAN_STALL_TIMEOUT", "0.3", 1);
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    auto list = pluginListSnapshot();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->entries.size(), 1u);
    EXPECT_EQ(list->entries[0].name, "Echo");
    const std::string reason = "the scanner showed no progress for 0.3 s and was stopped";
    EXPECT_EQ(list->problem, reason);
    EXPECT_EQ(log.count("[VST3 Scanner] Scan failed (" + reason + "); keeping the previous list"),
              1u);
    EXPECT_EQ(log.count("walking a dead mount"), 1u); // its error output still reaches the log
    EXPECT_EQ(log.countContaining("starting it again"), 0u); // a stall is not a crash to retry
}

// The real scanner keeps the watchdog quiet while a bundle hangs until its own time limit,
// which here is longer than the watchdog's: the scan moves on, so it is not stopped.
TEST_F(Launcher, LongScanThatMovesOnIsNotStopped) {
    fake("exec");
    setenv("ORVANE_SCAN_TIMEOUT", "2", 1);
    setenv("ORVANE_SCAN_STALL_TIMEOUT", "1", 1);
    const std::string bundles = ORVANE_SCANNER_BUNDLES;
    fs::remove_all(dir / "vst3/Present.vst3");
    for (const char* label : {"TwoClasses", "HangEntry"})
        fs::create_directory_symlink(bundles + "/" + label + ".vst3",
                                     dir / ("vst3/" + std::string(label) + ".vst3"));
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    ASSERT_TRUE(waitFinished());
    auto list = pluginListSnapshot();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->problem.empty()) << list->problem;
    EXPECT_EQ(list->entries.size(), 2u);
    ASSERT_EQ(list->skipped.size(), 1u);
    EXPECT_EQ(list->skipped[0].reason, "timed out after 2 s");
}

// Whoever needs the list during a scan can wait for it, and is woken when it is published.
TEST_F(Launcher, WaitForPluginListReturnsOnceTheScanPublishes) {
    fake("script", "VST3_SCAN_DONE\n");
    fakeList({bundleEntry("Echo", "Echo")});
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    EXPECT_TRUE(waitForPluginList(std::chrono::seconds(20)));
    ASSERT_TRUE(findPluginByClassId("0123456789ABCDEF0123456789ABCDEF"));

    fake("hang");
    stopScanner();
    ASSERT_TRUE(startScanner(orvaneModuleHandle(), nullptr));
    EXPECT_FALSE(waitForPluginList(std::chrono::milliseconds(20))); // bounded
    stopScanner(std::chrono::milliseconds(50));
}

} // namespace

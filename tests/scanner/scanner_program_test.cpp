// orvane-scanner run as the module runs it: a child process with its own environment. Checks
// its tokens, exit status, error text and the list file it leaves.
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include "child_process.h"
#include "discovery/plugin_list_file.h"
#include "discovery/unsaved_list.h"
#include "sanitizer_exit.h"
#include "scanner/in_flight_record.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char* const kDone = "VST3_SCAN_DONE\n";
const char* const kProgress = "VST3_SCAN_PROGRESS\n";
const char* const kCacheLabel = "[VST3 Scanner] Loaded cache & non-cacheable VST3s in ";
const char* const kFullLabel = "[VST3 Scanner] Completed scan in ";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ScannerProgram : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root);
        fs::create_directories(fs::path(listPath).parent_path());
    }

    void install(const std::string& label) {
        fs::create_directory_symlink(std::string(ORVANE_SCANNER_BUNDLES) + "/" + label + ".vst3",
                                     bundlePath(label));
    }
    std::string bundlePath(const std::string& label) const { return root + "/" + label + ".vst3"; }

    // out as the scanner wrote it, signs of progress included.
    ChildResult runRaw(std::vector<std::string> args, ChildOptions options = {}) {
        args.insert(args.begin(), ORVANE_SCANNER);
        options.env["VST3_PATH"] = root;
        options.env["ORVANE_FIXTURE_LOAD_LOG"] = loadLog;
        return runChild(args, options);
    }
    // out holds the tokens only, without the signs of progress a long scan prints first.
    ChildResult run(std::vector<std::string> args, ChildOptions options = {}) {
        ChildResult result = runRaw(std::move(args), std::move(options));
        result.out = withoutProgress(result.out);
        return result;
    }
    static std::string withoutProgress(std::string out) {
        for (size_t at; (at = out.find(kProgress)) != std::string::npos;)
            out.erase(at, std::strlen(kProgress));
        return out;
    }
    ChildResult run() { return run({listPath}); }

    // Bundles whose code ran since the last call.
    std::multiset<std::string> takeLoads() {
        std::multiset<std::string> loads;
        std::istringstream lines(readFile(loadLog));
        for (std::string line; std::getline(lines, line);)
            loads.insert(line);
        fs::remove(loadLog);
        return loads;
    }

    Json::Value listFile() const {
        Json::Value parsed;
        std::istringstream text(readFile(listPath));
        Json::CharReaderBuilder builder;
        std::string errors;
        EXPECT_TRUE(Json::parseFromStream(builder, text, &parsed, &errors)) << errors;
        return parsed;
    }
    std::vector<std::string> listedNames() const {
        std::vector<std::string> names;
        const Json::Value list = listFile();
        for (const Json::Value& item : list["plugins"])
            names.push_back(item["name"].asString());
        return names;
    }

    TempDir dir;
    const std::string root = dir / "vst3";
    const std::string listPath = dir / "config/orvane/vst3list.json";
    const std::string loadLog = dir / "loads.txt";
};

TEST_F(ScannerProgram, WithoutArgumentPrintsUsage) {
    const ChildResult result = run({});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("Usage: ") + ORVANE_SCANNER + " <vst3list.json>\n");
}

// A configuration folder that cannot be made or written does not waste the scan: its list is
// handed over for this run (in the user's runtime folder, with the reason), the token says it
// is unsaved, and the exit status says the save failed.
TEST_F(ScannerProgram, FolderThatCannotTakeTheListHandsItOverUnsaved) {
    install("InfoOnly");
    writeFile(dir / "blocker", "a file where a folder should be");
    const std::string runtime = dir / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ChildOptions options;
    options.env["XDG_RUNTIME_DIR"] = runtime;
    const std::string blocked = dir / "blocker/sub/vst3list.json";
    const ChildResult result = run({blocked}, options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "VST3_SCAN_UNSAVED\n");
    EXPECT_TRUE(contains(result.err, "Cannot create cache directory: " + (dir / "blocker/sub/")))
        << result.err;
    EXPECT_TRUE(contains(result.err, "The plug-in list could not be saved to " + blocked +
                                         " (the folder " + (dir / "blocker/sub/") +
                                         " cannot be created: a file stands in its way)"))
        << result.err;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1); // as the module would find it
    const std::string unsaved = unsavedListPath(blocked);
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(unsaved.rfind(runtime + "/", 0), 0u) << unsaved;
    const std::optional<PluginListContents> contents = readPluginListContents(unsaved);
    ASSERT_TRUE(contents);
    ASSERT_EQ(contents->entries.size(), 1u);
    EXPECT_EQ(contents->entries[0].name, "Info Delay");
    EXPECT_EQ(contents->unsavedReason, "the folder " + (dir / "blocker/sub/") +
                                           " cannot be created: a file stands in its way");
}

TEST_F(ScannerProgram, NoBundleReportsNoVst3AndKeepsTheList) {
    writeFile(listPath, "previous list");
    const ChildResult result = run();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "NO_VST3\n");
    EXPECT_TRUE(contains(result.err, "[VST3 Scanner] No VST3 were found"));
    EXPECT_TRUE(endsWith(result.err, "Scan failed\n"));
    EXPECT_EQ(readFile(listPath), "previous list");
}

// The module information names the classes, but the bundle's code still runs once, in a
// loader child, before any host may load it: a binary that crashes there is given up.
TEST_F(ScannerProgram, ModuleInfoBundleIsListedFromItsInfoAfterItsCodeRanInAChild) {
    install("InfoOnly");
    const ChildResult result = run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, kDone);
    EXPECT_TRUE(contains(result.err, std::string(kFullLabel))) << result.err;
    EXPECT_TRUE(contains(result.err, " ms, found 1 plugins\n"));
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"InfoOnly"}));

    const Json::Value list = listFile();
    EXPECT_EQ(list["version"].asInt(), 1);
    ASSERT_EQ(list["plugins"].size(), 1u);
    const Json::Value& entry = list["plugins"][0];
    EXPECT_EQ(entry["name"].asString(), "Info Delay");
    EXPECT_EQ(entry["id"].asString(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(entry["path"].asString(), bundlePath("InfoOnly"));
    EXPECT_EQ(entry["pluginName"].asString(), "InfoOnly");
    EXPECT_FALSE(entry["discardable"].asBool());
    EXPECT_TRUE(entry["isFX"].asBool());
}

TEST_F(ScannerProgram, CountsEffectsButListsInstrumentsToo) {
    for (const char* label : {"InfoOnly", "TwoClasses", "Instrument", "LowerCid"})
        install(label);
    const ChildResult result = run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(contains(result.err, " ms, found 3 plugins\n")) << result.err;
    EXPECT_EQ(listedNames(),
              (std::vector<std::string>{"Info Delay", "Instrument Effect", "Lower Synth",
                                        "Two Effect", "Two Effect 2"}));
    const Json::Value list = listFile();
    const Json::Value& lower = list["plugins"][2];
    EXPECT_EQ(lower["id"].asString(), "abcdef0123456789abcdef0123456789");
    EXPECT_FALSE(lower["isFX"].asBool());
}

TEST_F(ScannerProgram, NoAudioClassWritesAnEmptyList) {
    install("NoAudio");
    const ChildResult result = run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, kDone);
    EXPECT_TRUE(contains(result.err, "[VST3 Scanner] Error when scanning for VST3."));
    EXPECT_TRUE(contains(result.err, kFullLabel));
    const Json::Value list = listFile();
    EXPECT_TRUE(list["plugins"].isArray());
    EXPECT_EQ(list["plugins"].size(), 0u);
}

TEST_F(ScannerProgram, CacheReadsOnlyNewAndDiscardableBundles) {
    for (const char* label : {"InfoOnly", "BadJson", "Discardable"})
        install(label);
    ChildResult result = run();
    EXPECT_TRUE(contains(result.err, kFullLabel));
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"BadJson", "Discardable", "InfoOnly"}));

    result = run();
    EXPECT_EQ(result.out, kDone);
    EXPECT_TRUE(contains(result.err, kCacheLabel)) << result.err;
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"Discardable"}));

    install("TwoClasses");
    run();
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"Discardable", "TwoClasses"}));

    fs::remove(bundlePath("BadJson"));
    result = run();
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"Discardable"}));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Discardable Effect", "Info Delay",
                                                       "Two Effect", "Two Effect 2"}));
}

TEST_F(ScannerProgram, DiscardableModuleInfoLoadsOnceAndIsThenCached) {
    install("InfoDiscardable");
    run();
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"InfoDiscardable"}));
    EXPECT_EQ(listedNames(), std::vector<std::string>{"InfoDiscardable Effect"});
    run();
    EXPECT_TRUE(takeLoads().empty()); // the loaded factory did not say discardable
}

TEST_F(ScannerProgram, EmptyPreviousListTakesTheCacheWay) {
    writeFile(listPath, R"({"version": 1, "plugins": []})");
    install("InfoOnly");
    EXPECT_TRUE(contains(run().err, kCacheLabel));

    fs::remove(bundlePath("InfoOnly"));
    install("NoAudio");
    writeFile(listPath, R"({"version": 1, "plugins": []})");
    EXPECT_TRUE(contains(run().err, kFullLabel)); // nothing from the cache way: full scan too
}

// A list the reader cannot take (here nested deeper than the JSON parser goes) is no cache:
// the scan starts from scratch and writes a good list over it.
TEST_F(ScannerProgram, UnreadableListIsRebuiltByAFullScan) {
    writeFile(listPath, "{\"plugins\": " + std::string(1001, '[') + std::string(1001, ']') + "}");
    install("InfoOnly");
    const ChildResult result = run();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, kDone);
    EXPECT_TRUE(contains(result.err, kFullLabel)) << result.err;
    EXPECT_TRUE(contains(result.err, "'" + listPath + "'")) << "the unreadable file is named";
    EXPECT_EQ(listedNames(), std::vector<std::string>{"Info Delay"});
}

TEST_F(ScannerProgram, EmptyArgumentScansButWritesNothing) {
    install("InfoOnly");
    const ChildResult result = run({""});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(contains(result.err, kFullLabel));
    EXPECT_TRUE(endsWith(result.err, "Scan failed\n"));
}

TEST_F(ScannerProgram, BareFileNameUsesTheWorkingDirectory) {
    install("InfoOnly");
    fs::create_directories(dir / "cwd");
    ChildOptions options;
    options.workingDirectory = dir / "cwd";
    const ChildResult result = run({"vst3list.json"}, options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(fs::is_regular_file(dir / "cwd/vst3list.json"));
}

// A hostile bundle costs only itself: the scan goes on, the bundle is named with the reason
// and remembered (with its binary's stamp), is not loaded again while unchanged, and comes
// back with --rescan.
struct HostileCase {
    const char* label;
    std::string reason;
};

// Test names stay readable in ctest.
void PrintTo(const HostileCase& param, std::ostream* os) {
    *os << param.label;
}

class HostileBundle : public ScannerProgram, public testing::WithParamInterface<HostileCase> {
  protected:
    ChildResult runShort(std::vector<std::string> extra = {}, bool withProgress = false) {
        std::vector<std::string> args{listPath};
        args.insert(args.end(), extra.begin(), extra.end());
        ChildOptions options;
        options.env["ORVANE_SCAN_TIMEOUT"] = "0.5"; // the hang fixture's limit, kept short
        return withProgress ? runRaw(args, options) : run(args, options);
    }
};

TEST_P(HostileBundle, IsGivenUpAndRememberedWhileTheOthersAreListed) {
    const std::string label = GetParam().label;
    install("InfoOnly");
    install("TwoClasses");
    install(label);

    ChildResult result = runShort();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, kDone);
    EXPECT_EQ(listedNames(),
              (std::vector<std::string>{"Info Delay", "Two Effect", "Two Effect 2"}));
    EXPECT_TRUE(contains(result.err, "[VST3 Scanner] Skipped " + bundlePath(label) + ": " +
                                         GetParam().reason + "\n"))
        << result.err;
    Json::Value skipped = listFile()["skipped"];
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0]["path"].asString(), bundlePath(label));
    EXPECT_EQ(skipped[0]["reason"].asString(), GetParam().reason);
    EXPECT_GT(skipped[0]["size"].asInt64(), 0);
    EXPECT_GT(skipped[0]["mtime"].asInt64(), 0);
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{label, "InfoOnly", "TwoClasses"}));

    // Unchanged: neither the good nor the hostile bundle runs again.
    result = runShort();
    EXPECT_EQ(result.out, kDone);
    EXPECT_TRUE(takeLoads().empty());
    EXPECT_EQ(listFile()["skipped"].size(), 1u);

    // The user's full rescan tries everything again.
    result = runShort({"--rescan"});
    EXPECT_EQ(result.out, kDone);
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{label, "InfoOnly", "TwoClasses"}));
    EXPECT_EQ(listFile()["skipped"].size(), 1u);
}

// A scan that takes a while (here a bundle that hangs until its time limit) keeps telling the
// module that it moves on, on its protocol channel; the token still comes last, alone.
TEST_F(HostileBundle, LongScanShowsProgressBeforeItsToken) {
    install("HangEntry");
    const std::string out = runShort({}, true).out;
    EXPECT_EQ(withoutProgress(out), kDone);
    EXPECT_NE(out.find(kProgress), std::string::npos);
    EXPECT_TRUE(endsWith(out, std::string(kProgress) + kDone)) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Bundles, HostileBundle,
    testing::Values(HostileCase{"CrashEntry", kSegfaultReason},
                    HostileCase{"AbortEntry", "crashed (signal 6)"},
                    HostileCase{"Abort", "crashed (signal 6)"}, // in GetPluginFactory
                    HostileCase{"ExitEntry", "exited with status 3"},
                    HostileCase{"HangEntry", "timed out after 0.5 s"},
                    HostileCase{"HugeCount", "reports 2147483647 classes"},
                    HostileCase{"ThrowStd", "exception: fixture factory failure"},
                    HostileCase{"ThrowOther", "exception: not derived from std::exception"},
                    HostileCase{"ThrowClassQuery", "exception: fixture class query failure"},
                    HostileCase{"ThrowExit", "exception: fixture exit failure"}),
    [](const testing::TestParamInfo<HostileCase>& paramInfo) { return paramInfo.param.label; });

// A bundle that kills the scanner itself: each run records what it is loading, so the next
// one loads those bundles again one at a time (the first death may have come from outside),
// and the one after that gives up the bundle that was loading alone when the scanner died
// again.
TEST_F(ScannerProgram, BundleThatKillsTheScannerIsFoundOutInTwoRestarts) {
    install("TwoClasses");
    install("Discardable");
    install("KillScanner");
    ChildResult result;
    int kills = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        result = run();
        if (result.signal != SIGKILL)
            break;
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(contains(readFile(listPath + ".loading"), bundlePath("KillScanner") + "\n"));
        ++kills;
    }
    EXPECT_EQ(kills, 2);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, kDone);
    EXPECT_EQ(listedNames(),
              (std::vector<std::string>{"Discardable Effect", "Two Effect", "Two Effect 2"}));
    const Json::Value list = listFile();
    ASSERT_EQ(list["skipped"].size(), 1u);
    EXPECT_EQ(list["skipped"][0]["reason"].asString(), "ended the scanner while it was loaded");
    EXPECT_FALSE(fs::exists(listPath + ".loading"));
}

// A scanner killed from outside leaves its record behind, naming a good bundle, maybe alone:
// the next scan loads it again on its own and lists it. Only a second death while it loads
// alone blames it. The record of a scanner that still runs is not left behind at all.
TEST_F(ScannerProgram, ScannerKilledFromOutsideBlamesNoBundle) {
    install("TwoClasses");
    const std::string bundle = bundlePath("TwoClasses");
    const std::vector<std::string> records{
        bundle + "\n", // the older form: paths only
        "orvane-loading 2\nowner 999999999 12345\npath " + bundle + "\n",
        // a live owner (this test) whose record says retrying: still not left behind
        "orvane-loading 2\nowner " + std::to_string(getpid()) + " " +
            std::to_string(processStartTime(getpid())) + "\nretrying\npath " + bundle + "\n",
    };
    for (const std::string& record : records) {
        SCOPED_TRACE(record);
        fs::remove(listPath);
        writeFile(listPath + ".loading", record);
        const ChildResult result = run();
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(listedNames(), (std::vector<std::string>{"Two Effect", "Two Effect 2"}));
        EXPECT_EQ(listFile()["skipped"].size(), 0u);
        EXPECT_FALSE(fs::exists(listPath + ".loading"));
    }
    // A real outside kill while a bundle loads: the scanner is ended while HangEntry hangs;
    // the next run does not say that HangEntry ended the scanner.
    install("HangEntry");
    fs::remove(listPath);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("VST3_PATH", root.c_str(), 1);
        setenv("ORVANE_SCAN_JOBS", "1", 1);
        execl(ORVANE_SCANNER, ORVANE_SCANNER, listPath.c_str(), "--timeout", "60", nullptr);
        _exit(127);
    }
    for (int wait = 0; wait < 600 && !contains(readFile(listPath + ".loading"), "HangEntry");
         ++wait)
        usleep(50000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(contains(readFile(listPath + ".loading"), "HangEntry"));
    const ChildResult after = run({listPath, "--timeout", "0.5"});
    EXPECT_EQ(after.exitStatus, 0) << after.err;
    EXPECT_TRUE(contains(after.err, "loading it again on its own")) << after.err;
    const Json::Value list = listFile();
    ASSERT_EQ(list["skipped"].size(), 1u);
    EXPECT_EQ(list["skipped"][0]["reason"].asString().rfind("timed out", 0), 0u);
}

// What a bundle prints goes to standard error: it can neither fake a token nor flood the
// protocol channel.
TEST_F(ScannerProgram, BundleOutputNeverReachesTheProtocolChannel) {
    install("FakeTokens");
    install("Chatty");
    const ChildResult result = run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, kDone);
    EXPECT_TRUE(contains(result.err, "NO_VST3\nVST3_SCAN_DONE\n"));
    EXPECT_GT(result.err.size(), 6u << 20);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Chatty Effect", "FakeTokens Effect"}));
}

// A bundle rebuilt in place (same path, another binary) is read again; an unchanged one is
// not.
TEST_F(ScannerProgram, RebuiltBundleIsReadAgain) {
    const std::string bundle = bundlePath("Rebuilt");
    const std::string binary = bundle + "/Contents/x86_64-linux/Rebuilt.so";
    auto build = [&](const std::string& from) {
        fs::create_directories(fs::path(binary).parent_path());
        fs::copy_file(std::string(ORVANE_SCANNER_BUNDLES) + "/" + from + ".vst3/Contents/" +
                          "x86_64-linux/" + from + ".so",
                      binary, fs::copy_options::overwrite_existing);
    };
    build("TwoClasses");
    run();
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"TwoClasses"}));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Two Effect", "Two Effect 2"}));
    run();
    EXPECT_TRUE(takeLoads().empty());

    build("Instrument");
    // Same second as the first build on a coarse clock: move the time on explicitly.
    fs::last_write_time(binary, fs::last_write_time(binary) + std::chrono::hours(1));
    const ChildResult result = run();
    EXPECT_EQ(result.out, kDone);
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"Instrument"}));
    EXPECT_EQ(listedNames(), std::vector<std::string>{"Instrument Effect"});
}

// A damaged entry (a wrong-typed field, or an entry whose path was changed while its bundle's
// record is intact) no longer drops its effect for good: it is logged, and the scan reads the
// bundle again and writes the entry back whole.
TEST_F(ScannerProgram, DamagedEntryIsLoggedAndItsBundleReadAgain) {
    install("TwoClasses");
    ASSERT_EQ(run().out, kDone);
    takeLoads();
    const std::string good = readFile(listPath);
    const std::string path = "\"path\": \"" + bundlePath("TwoClasses") + "\"";
    struct Damage {
        const char* label;
        std::string from, to;
        const char* logged;
    };
    const Damage damages[] = {
        {"wrong type", "\"isFX\": true", "\"isFX\": \"yes\"", "of the wrong type"},
        {"moved path", path, "\"path\": \"" + bundlePath("Elsewhere") + "\"",
         "entries where its record counts 2"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.label);
        std::string text = good;
        const size_t at = text.find(damage.from);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, damage.from.size(), damage.to);
        writeFile(listPath, text);
        const ChildResult result = run();
        EXPECT_EQ(result.out, kDone);
        EXPECT_TRUE(contains(result.err, "[VST3 Scanner] Damaged entry in " + listPath))
            << result.err;
        EXPECT_TRUE(contains(result.err, damage.logged)) << result.err;
        EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"TwoClasses"}));
        EXPECT_EQ(listedNames(), (std::vector<std::string>{"Two Effect", "Two Effect 2"}));
        EXPECT_EQ(listFile()["plugins"][0]["isFX"].asBool(), true);
    }
}

// A list that is no longer readable is replaced, but it never becomes the backup: the good
// backup stays.
TEST_F(ScannerProgram, DamagedListDoesNotReplaceAGoodBackup) {
    install("TwoClasses");
    ASSERT_EQ(run().out, kDone);
    const std::string good = readFile(listPath);
    writeFile(listPath + ".bak", good);
    writeFile(listPath, "{\"plugins\": [ torn");
    const ChildResult result = run();
    EXPECT_EQ(result.out, kDone);
    EXPECT_EQ(readFile(listPath + ".bak"), good);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Two Effect", "Two Effect 2"}));
    EXPECT_TRUE(contains(result.err, "the backup " + listPath + ".bak is kept")) << result.err;
}

// What the scanner writes is JSON: names with invalid UTF-8 or a NUL (from a damaged cache)
// are mended, a list of a later format version is used as far as understood, with a warning,
// and rebuilt.
TEST_F(ScannerProgram, WritesOnlyValidJsonAndSaysWhenTheListIsNewer) {
    install("TwoClasses");
    ASSERT_EQ(run().out, kDone);
    std::string text = readFile(listPath);
    const std::string name = "\"name\": \"Two Effect\"";
    size_t at = text.find(name);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, name.size(), "\"name\": \"Two\xFF\xFE\\u0000Effect\"");
    at = text.find("\"version\": 1");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen("\"version\": 1"), "\"version\": 999");
    writeFile(listPath, text);
    const ChildResult result = run();
    EXPECT_EQ(result.out, kDone);
    EXPECT_TRUE(contains(result.err, "written by a later version (format 999")) << result.err;
    const std::string written = readFile(listPath);
    EXPECT_EQ(written.find('\0'), std::string::npos);
    EXPECT_EQ(written.find("\xFF"), std::string::npos);
    EXPECT_EQ(listFile()["version"].asInt(), 1);
    EXPECT_EQ(listFile()["plugins"].size(), 2u);
}

// A bundle updated while the scan reads it: its binary is stamped before and after the read,
// and read again when the two differ, so the list holds the new binary's classes with its
// stamp (not the old classes), and the next scan reads nothing.
TEST_F(ScannerProgram, BinaryReplacedDuringTheReadIsReadAgain) {
    const std::string folder = bundlePath("Swapped") + "/Contents/x86_64-linux";
    fs::create_directories(folder);
    const std::string fixtures = std::string(ORVANE_SCANNER_BUNDLES);
    fs::copy_file(fixtures + "/ReplacesItself.vst3/Contents/x86_64-linux/ReplacesItself.so",
                  folder + "/Swapped.so");
    fs::copy_file(fixtures + "/Instrument.vst3/Contents/x86_64-linux/Instrument.so",
                  folder + "/next.so");
    // The first build is older, as a release being replaced would be.
    fs::last_write_time(folder + "/Swapped.so",
                        fs::last_write_time(folder + "/Swapped.so") - std::chrono::hours(1));
    ChildOptions options;
    options.env["ORVANE_FIXTURE_REPLACEMENT"] = folder + "/next.so";
    ASSERT_EQ(run({listPath}, options).out, kDone);
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"ReplacesItself", "Instrument"}));
    EXPECT_EQ(listedNames(), std::vector<std::string>{"Instrument Effect"});
    EXPECT_EQ(run().out, kDone);
    EXPECT_TRUE(takeLoads().empty()) << "the stamp recorded is the new binary's";
}

// Stored files larger than any real one are refused before they are read: a module
// information file (the bundle is then read from its code) and the list itself (then the scan
// starts afresh).
TEST_F(ScannerProgram, OversizedStoredFilesAreRefusedBeforeReading) {
    const std::string bundle = bundlePath("Padded");
    fs::copy(std::string(ORVANE_SCANNER_BUNDLES) + "/TwoClasses.vst3", bundle,
             fs::copy_options::recursive);
    fs::rename(bundle + "/Contents/x86_64-linux/TwoClasses.so",
               bundle + "/Contents/x86_64-linux/Padded.so");
    const std::string info = bundle + "/Contents/Resources/moduleinfo.json";
    fs::create_directories(fs::path(info).parent_path());
    writeFile(info, "{}");
    fs::resize_file(info, 5u * 1024 * 1024); // NUL padding: refused by size, not by content
    writeFile(listPath, "{}");
    fs::resize_file(listPath, 65u * 1024 * 1024);
    const ChildResult result = run();
    EXPECT_EQ(result.out, kDone);
    EXPECT_TRUE(contains(result.err, info + " is 5242880 bytes, more than the 4194304 bytes"))
        << result.err;
    EXPECT_TRUE(contains(result.err, listPath + " is 68157440 bytes, more than the 67108864"))
        << result.err;
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"TwoClasses"}));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Two Effect", "Two Effect 2"}));
}

// A warm scan does not walk into a bundle it holds unchanged, unless the list knows bundles
// inside it: a bundle nested in another stays listed, and is not read again.
TEST_F(ScannerProgram, NestedBundleStaysListedOnAWarmScan) {
    const std::string outer = bundlePath("Outer");
    fs::copy(std::string(ORVANE_SCANNER_BUNDLES) + "/InfoOnly.vst3", outer,
             fs::copy_options::recursive);
    fs::create_directory_symlink(std::string(ORVANE_SCANNER_BUNDLES) + "/TwoClasses.vst3",
                                 outer + "/Contents/TwoClasses.vst3");
    const std::vector<std::string> names{"Info Delay", "Two Effect", "Two Effect 2"};
    EXPECT_EQ(run().out, kDone);
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"TwoClasses"}));
    EXPECT_EQ(listedNames(), names);
    for (int warm = 0; warm < 2; ++warm) {
        const ChildResult result = run();
        EXPECT_EQ(result.out, kDone);
        EXPECT_TRUE(contains(result.err, kCacheLabel)) << result.err;
        EXPECT_TRUE(takeLoads().empty());
        EXPECT_EQ(listedNames(), names);
    }
}

TEST_F(ScannerProgram, UnchangedScanLeavesTheFileAlone) {
    install("InfoOnly");
    install("TwoClasses");
    run();
    const auto written = fs::last_write_time(listPath);
    const std::string text = readFile(listPath);
    fs::remove(listPath + ".bak");
    EXPECT_EQ(run().out, kDone);
    EXPECT_EQ(fs::last_write_time(listPath), written);
    EXPECT_EQ(readFile(listPath), text);
    EXPECT_FALSE(fs::exists(listPath + ".bak")); // not rewritten, so no new backup either
}

// Six scanners at once: one scans, the others wait for its list and reuse it. Each ends with
// a complete list and no temporary file is left behind.
TEST_F(ScannerProgram, ParallelScannersShareOneScan) {
    install("InfoOnly");
    install("TwoClasses");
    install("Discardable");
    std::vector<std::thread> scanners;
    std::vector<ChildResult> results(6);
    for (size_t index = 0; index < results.size(); ++index)
        scanners.emplace_back([&, index] { results[index] = run(); });
    for (std::thread& scanner : scanners)
        scanner.join();
    for (const ChildResult& result : results) {
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, kDone);
    }
    const std::multiset<std::string> loads = takeLoads();
    EXPECT_EQ(loads.count("TwoClasses"), 1u);  // scanned once, then reused
    EXPECT_EQ(loads.count("Discardable"), 6u); // never reused, by its own wish
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Discardable Effect", "Info Delay",
                                                       "Two Effect", "Two Effect 2"}));
    for (const auto& entry : fs::directory_iterator(fs::path(listPath).parent_path()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

// Names come from the bundle: invalid UTF-8 is replaced, so the list stays valid JSON text;
// control characters are escaped by the JSON writer.
TEST_F(ScannerProgram, StrangeClassNameIsWrittenAsValidUtf8) {
    install("StrangeName");
    EXPECT_EQ(run().out, kDone);
    const std::string text = readFile(listPath);
    EXPECT_EQ(text.find('\xFF'), std::string::npos);
    EXPECT_EQ(listedNames(), std::vector<std::string>{"Odd\xEF\xBF\xBD\nName\t"});
}

// Two bundles claiming one class id are both listed, each with its own path.
TEST_F(ScannerProgram, DuplicateClassIdsAreBothListed) {
    install("CloneA");
    install("CloneB");
    EXPECT_EQ(run().out, kDone);
    std::set<std::string> paths;
    std::set<std::string> ids;
    const Json::Value list = listFile();
    for (const Json::Value& item : list["plugins"]) {
        paths.insert(item["path"].asString());
        ids.insert(item["id"].asString());
    }
    EXPECT_EQ(paths, (std::set<std::string>{bundlePath("CloneA"), bundlePath("CloneB")}));
    EXPECT_EQ(ids.size(), 1u);
}

// Root reads every folder, so the scanner runs as "nobody" for this one. One locked folder is
// passed over with a warning naming it; the bundles elsewhere are listed.
TEST_F(ScannerProgram, UnreadableSubfolderIsPassedOver) {
    ChildOptions options;
    if (geteuid() == 0) {
        unsigned uid, gid;
        if (!unprivilegedIds(uid, gid))
            GTEST_SKIP() << "running as root without a user 'nobody' to drop to";
        options.asUnprivilegedUser = true;
    }
    install("InfoOnly");
    const std::string second = dir / "second";
    fs::create_directories(second + "/locked/Hidden.vst3");
    fs::permissions(second + "/locked", fs::perms::none);
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(fs::path(listPath).parent_path(), fs::perms::all);
    fs::permissions(dir.path() / "config", fs::perms::all);

    options.env["VST3_PATH"] = root + ":" + second;
    const ChildResult result = runChild({ORVANE_SCANNER, listPath}, options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(withoutProgress(result.out), kDone);
    EXPECT_TRUE(contains(result.err, "[VST3 Scanner] Cannot read folder " + second + "/locked: "))
        << result.err;
    EXPECT_EQ(listedNames(), std::vector<std::string>{"Info Delay"});
}

// A configuration folder the scanner may not write into: the save's own reason (the
// system's error) is told, and the list is handed over for this run.
TEST_F(ScannerProgram, ReadOnlyFolderTellsWhyTheListWasNotSaved) {
    ChildOptions options;
    unsigned uid = geteuid(), gid = getegid();
    if (geteuid() == 0) {
        if (!unprivilegedIds(uid, gid))
            GTEST_SKIP() << "running as root without a user 'nobody' to drop to";
        options.asUnprivilegedUser = true;
    }
    install("InfoOnly");
    const std::string folder = fs::path(listPath).parent_path();
    const std::string runtime = dir / "runtime";
    fs::create_directories(runtime);
    ASSERT_EQ(chown(runtime.c_str(), uid, gid), 0);
    fs::permissions(runtime, fs::perms::owner_all);
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir.path() / "config", fs::perms::all);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    if (geteuid() != 0 && access(folder.c_str(), W_OK) == 0)
        GTEST_SKIP() << "this user may write into a read-only folder";
    options.env["VST3_PATH"] = root;
    options.env["XDG_RUNTIME_DIR"] = runtime;
    const ChildResult result = runChild({ORVANE_SCANNER, listPath}, options);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(withoutProgress(result.out), "VST3_SCAN_UNSAVED\n");
    EXPECT_TRUE(contains(result.err, "The plug-in list could not be saved to " + listPath +
                                         " (Permission denied)"))
        << result.err;
    EXPECT_FALSE(fs::exists(listPath));
}

// The installed third-party bundles ship no module information: a cold scan loads them all,
// a warm one reuses every entry.
TEST_F(ScannerProgram, InstalledBundlesColdThenWarm) {
    if (!fs::exists("/usr/lib/vst3/ZamComp.vst3"))
        GTEST_SKIP() << "zam-plugins not installed";
    ChildOptions options;
    options.env["VST3_PATH"] = "/usr/lib/vst3";
    auto runInstalled = [&] {
        ChildResult result = runChild({ORVANE_SCANNER, listPath}, options);
        result.out = withoutProgress(result.out);
        return result;
    };
    ChildResult cold = runInstalled();
    EXPECT_EQ(cold.out, kDone);
    EXPECT_TRUE(contains(cold.err, kFullLabel));
    const size_t entries = listFile()["plugins"].size();
    EXPECT_GE(entries, 17u);

    ChildResult warm = runInstalled();
    EXPECT_EQ(warm.out, kDone);
    EXPECT_TRUE(contains(warm.err, kCacheLabel)) << warm.err;
    const Json::Value list = listFile();
    EXPECT_EQ(list["plugins"].size(), entries);
    for (const Json::Value& item : list["plugins"])
        EXPECT_FALSE(item["discardable"].asBool()) << item["name"].asString(); // none reloaded
}

} // namespace

// Alive and not a zombie.
bool isRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
           text[close + 2] != 'X';
}

// A bundle whose entry function leaves a helper process holding what it inherited: the scan
// ends when the scanner does, not when the helper does. The helper in the loader's process
// group is ended with it; one that detached into a session of its own holds only its loader's
// pipes, which the scanner closes once it has reaped that loader.
TEST_F(ScannerProgram, HelperLeftBehindByABundleDoesNotHoldTheScan) {
    const std::string pids = dir / "helpers.txt";
    install("HelperInGroup");
    install("HelperDetached");
    install("TwoClasses");
    ChildOptions options;
    options.env["ORVANE_FIXTURE_HELPER_PIDS"] = pids;
    const auto start = std::chrono::steady_clock::now();
    const ChildResult result = run({listPath}, options);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, kDone);
    // The helpers live for 120 s; the scan must not wait for them (a generous bound).
    EXPECT_LT(took, std::chrono::seconds(60));
    EXPECT_EQ(listedNames(),
              (std::vector<std::string>{"HelperDetached Effect", "HelperInGroup Effect",
                                        "Two Effect", "Two Effect 2"}));

    std::map<std::string, pid_t> helpers; // by bundle
    std::istringstream lines(readFile(pids));
    std::string label;
    for (long pid; lines >> label >> pid;)
        helpers[label] = static_cast<pid_t>(pid);
    ASSERT_EQ(helpers.size(), 2u);
    const pid_t inGroup = helpers["HelperInGroup"];
    // The helper in the loader's group is ended with it (it may linger as a zombie until
    // init reaps it). The detached one outlives the scan: nothing may end a process outside
    // the loader's group. This test ends both, so that nothing is left running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (isRunning(inGroup) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(isRunning(inGroup)) << "the helper in the loader's group was ended with it";
    for (const auto& [bundle, helper] : helpers)
        kill(helper, SIGKILL);
}

// A module information file names the classes, but the binary's entry function crashes: the
// bundle is given up as any other, not listed as fine.
TEST_F(ScannerProgram, ModuleInfoDoesNotListABundleWhoseCodeCrashes) {
    install("InfoCrashEntry");
    install("TwoClasses");
    const ChildResult result = run();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Two Effect", "Two Effect 2"}));
    const Json::Value skipped = listFile()["skipped"];
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0]["path"].asString(), bundlePath("InfoCrashEntry"));
    EXPECT_EQ(skipped[0]["reason"].asString(), kSegfaultReason);
}

// The class cap holds for module information too: a file that lists more classes than any
// factory may have is not taken; the loaded factory tells the classes instead.
TEST_F(ScannerProgram, ModuleInfoWithMoreClassesThanTheCapIsNotUsed) {
    const fs::path bundle = root + "/Many.vst3";
    fs::create_directories(bundle / "Contents/x86_64-linux");
    fs::create_directories(bundle / "Contents/Resources");
    fs::copy_file(std::string(ORVANE_SCANNER_BUNDLES) +
                      "/TwoClasses.vst3/Contents/x86_64-linux/TwoClasses.so",
                  bundle / "Contents/x86_64-linux/Many.so");
    std::string info = R"({"Name": "Many", "Version": "1", "Factory Info": {"Vendor": "V",
        "URL": "", "E-Mail": "", "Flags": {"Unicode": true, "Classes Discardable": false,
        "Component Non Discardable": false}}, "Compatibility": [], "Classes": [)";
    for (int index = 0; index < 70000; ++index) {
        char cid[33];
        std::snprintf(cid, sizeof cid, "%032X", index);
        info += std::string(index ? "," : "") + R"({"CID": ")" + cid +
                R"(", "Category": "Audio Module Class", "Name": "C", "Vendor": "V",
                "Version": "1", "SDKVersion": "VST 3.7", "Sub Categories": ["Fx"],
                "Class Flags": 0, "Cardinality": 2147483647, "Snapshots": []})";
    }
    info += "]}";
    std::ofstream(bundle / "Contents/Resources/moduleinfo.json") << info;
    const ChildResult result = run();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Two Effect", "Two Effect 2"}));
}

// A list written by a scanner that did not probe (no "probe" in its bundle records, no probe
// keys in its entries) is still read, and its bundles are loaded once more so that their
// entries get the probe's keys; after that a warm scan loads nothing.
TEST_F(ScannerProgram, OlderListIsReadAndItsBundlesProbedOnce) {
    install("TwoClasses");
    install("InfoOnly");
    run();
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"InfoOnly", "TwoClasses"}));
    Json::Value list = listFile();
    for (Json::Value& entry : list["plugins"]) {
        EXPECT_TRUE(entry["probed"].asBool()) << entry["name"].asString();
        for (const char* key :
             {"probed", "probeError", "vendor", "subCategories", "layouts", "sidechain", "latency",
              "blockFrames", "editor", "params", "programs"})
            entry.removeMember(key);
    }
    for (Json::Value& bundle : list["bundles"])
        bundle.removeMember("probe");
    std::ofstream(listPath) << list;

    ChildResult result = run();
    EXPECT_EQ(result.out, kDone);
    EXPECT_TRUE(contains(result.err, kCacheLabel)) << result.err;
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"InfoOnly", "TwoClasses"}));
    for (const Json::Value& entry : listFile()["plugins"])
        EXPECT_TRUE(entry["probed"].asBool()) << entry["name"].asString();
    run();
    EXPECT_TRUE(takeLoads().empty());
}

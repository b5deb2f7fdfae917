// Scenes saved and opened by the window, and the program itself: `tavlo gui --open-editor`
// on the test's X server, ended by SIGTERM.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <json/json.h>

#include "child_process.h"
#include "fixture_ids.h"
#include "gui_test_support.h"
#include "temp_dir.h"

namespace {

Json::Value readJson(const std::string& path) {
    std::ifstream file(path);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, file, &root, &errors)) << errors;
    return root;
}

// Waits until the shown sheet has the effect list filled (scan over) and picks the effect.
void chooseEffect(HostWindow& w, const std::string& effect) {
    ASSERT_TRUE(pumpUntil([&] {
        auto* list = sheetWidget<QComboBox>(w, "vst3_plugin");
        return list && list->isEnabled() && list->findText(QString::fromStdString(effect)) >= 0;
    })) << effect
        << " is not offered";
    ASSERT_TRUE(chooseInSheet(w, "vst3_plugin", effect));
    ASSERT_TRUE(pumpUntil([&] { return w.pendingTasks() == 0 && sheetShows(w, "vst3_rescan"); }));
}

TEST(HostWindowSceneTest, SavedSceneKeepsEffectStateDisabledFiltersAndLayoutAndOpensAgain) {
    SKIP_WITHOUT_X_SERVER();
    TempDir dir;
    const std::string scenePath = dir / "session.json";
    {
        TestWindow window;
        HostWindow& w = *window;
        w.addFileSources({writeToneFile(dir / "Drums.wav", 0.5)});
        ASSERT_TRUE(pumpUntil([&] { return w.sources().size() == 1; }));
        w.addFilter();
        w.addFilter();
        ASSERT_TRUE(pumpUntil([&] { return w.sources()[0].filters.size() == 2; }));
        w.selectFilter(0);
        chooseEffect(w, "ZamCompX2");
        w.setFilterEnabled(1, false);
        w.resize(900, 500);
        bool saved = false, ok = false;
        w.saveSceneFile(scenePath, [&](bool result) {
            saved = true;
            ok = result;
        });
        ASSERT_TRUE(pumpUntil([&] { return saved; }));
        ASSERT_TRUE(ok);
        EXPECT_TRUE(w.windowTitle().contains("session"));
    }
    Json::Value scene = readJson(scenePath);
    const Json::Value& filters = scene["sources"][0]["filters"];
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0]["settings"]["vst3_name"].asString(), "ZamCompX2");
    EXPECT_FALSE(filters[0]["settings"]["vst3_state"].asString().empty());
    EXPECT_FALSE(filters[0].isMember("enabled"));
    EXPECT_FALSE(filters[1]["enabled"].asBool());
    EXPECT_FALSE(scene["window"]["geometry"].asString().empty());

    TestWindow window;
    HostWindow& w = *window;
    ASSERT_TRUE(w.openSceneFile(scenePath));
    ASSERT_TRUE(pumpUntil([&] { return w.sources().size() == 1 && w.pendingTasks() == 0; }));
    EXPECT_TRUE(w.windowTitle().contains("Tavlo"));
    EXPECT_TRUE(w.windowTitle().contains("session"));
    const HostWindow::Source& source = w.sources()[0];
    ASSERT_EQ(source.filters.size(), 2u);
    EXPECT_TRUE(source.filters[0].enabled);
    EXPECT_FALSE(source.filters[1].enabled);
    EXPECT_EQ(tavlo_source_filter_count(source.source), 1u); // the disabled one is out
    EXPECT_EQ(filterSetting(source.filters[0].filter, "vst3_plugin"),
              filters[0]["settings"]["vst3_plugin"].asString());
    EXPECT_EQ(w.size(), QSize(900, 500));
    ASSERT_TRUE(pumpUntil([&] { return sheetShows(w, "vst3_open_gui"); }))
        << "the restored effect is not loaded";
}

TEST(HostWindowSceneTest, AnUnreadableSceneFileIsReportedAndChangesNothing) {
    SKIP_WITHOUT_X_SERVER();
    TempDir dir;
    writeFile(dir / "broken.json", "{ not json");
    TestWindow window;
    EXPECT_FALSE(window->openSceneFile(dir / "broken.json"));
    EXPECT_FALSE(window->openSceneFile(dir / "missing.json"));
    EXPECT_TRUE(window->sources().empty());
}

TEST(HostWindowSceneTest, RescanFromTheSheetShowsTheScanAndRefillsTheList) {
    SKIP_WITHOUT_X_SERVER();
    TempDir dir;
    TestWindow window;
    HostWindow& w = *window;
    w.addFileSources({writeToneFile(dir / "A.wav", 0.2)});
    ASSERT_TRUE(pumpUntil([&] { return w.sources().size() == 1; }));
    w.addFilter();
    chooseEffect(w, "Gain");
    ASSERT_TRUE(w.sheetView()->pressButton("vst3_rescan"));
    // Either the scanning state is seen, or the scan was over before the next look: in both
    // cases the list ends up enabled and filled, and the status says so.
    ASSERT_TRUE(pumpUntil([&] {
        auto* list = sheetWidget<QComboBox>(w, "vst3_plugin");
        return list && list->isEnabled() && list->findText("ZamCompX2") >= 0 &&
               w.scanStatus().contains("done");
    })) << w.scanStatus().toStdString();
}

// `tavlo gui ARGS...` on the test's X server with a configuration folder of its own, ended by
// SIGTERM (sent by timeout) after `seconds`.
ChildResult runGuiUntilTerm(const TempDir& dir, const char* seconds,
                            const std::vector<std::string>& args, ChildOptions options = {}) {
    options.env["XDG_CONFIG_HOME"] = dir / "config";
    std::vector<std::string> command = {
        "/usr/bin/timeout", "--preserve-status", "-s", "TERM", seconds, TAVLO_EXECUTABLE, "gui"};
    command.insert(command.end(), args.begin(), args.end());
    return runChild(command, options);
}

// The program on the test's X server: the first filter's editor opens by itself, and SIGTERM
// (sent by timeout after some seconds) ends the program cleanly with exit status 0.
TEST(TavloGuiProgramTest, OpenEditorAtStartAndExitZeroOnSigterm) {
    SKIP_WITHOUT_X_SERVER();
    TempDir dir;
    const std::string clip = writeToneFile(dir / "clip.wav", 1.0);
    ChildOptions options;
    // The effect's GL driver leaves blocks behind when Mesa unloads it (see gl_drivers.h); the
    // in-process tests check our own leaks, this one checks the exit.
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (asan)
        options.env["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
    ChildResult result = runGuiUntilTerm(
        dir, "8", {clip, "--vst3", "ZamCompX2", "--open-editor", "--silent-output", "--verbose"},
        options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("tavlo gui: opened the editor of 'VST3 1'"), std::string::npos)
        << result.err;
}

// An effect without an editor of its own (the Meter fixture): --open-editor opens its generic
// parameter window through the same button.
TEST(TavloGuiProgramTest, OpenEditorOpensTheGenericWindowOfAnEffectWithoutView) {
    SKIP_WITHOUT_X_SERVER();
    TempDir dir;
    const std::string clip = writeToneFile(dir / "clip.wav", 1.0);
    ChildResult result = runGuiUntilTerm(
        dir, "8", {clip, "--vst3", "Meter", "--open-editor", "--silent-output", "--verbose"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("tavlo gui: opened the editor of 'VST3 1'"), std::string::npos)
        << result.err;
}

// --play starts playback once the sources are in; the audio thread says how its request for
// real-time scheduling went (granted or refused, depending on the machine's limits).
TEST(TavloGuiProgramTest, PlayStartsAtOnceAndTheSchedulingOutcomeIsLogged) {
    SKIP_WITHOUT_X_SERVER();
    TempDir dir;
    const std::string clip = writeToneFile(dir / "clip.wav", 1.0);
    ChildResult result =
        runGuiUntilTerm(dir, "6", {clip, "--play", "--silent-output", "--safe-mode", "--verbose"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("tavlo gui: playback started"), std::string::npos) << result.err;
    const bool told =
        result.err.find("audio: the audio thread runs with real-time scheduling") !=
            std::string::npos ||
        result.err.find("audio: real-time scheduling was refused") != std::string::npos;
    EXPECT_TRUE(told) << result.err;
}

TEST(TavloGuiProgramTest, BadCommandLinesExitTwoWithOneLine) {
    const std::vector<std::vector<std::string>> cases = {
        {"gui", "--no-such-option"},
        {"gui", "missing-file.wav"},
        {"gui", "--vst3", "/some/Effect.vst3"},
        {"gui", "--scene", "missing-scene.json"},
    };
    for (const auto& arguments : cases) {
        std::vector<std::string> argv = {TAVLO_EXECUTABLE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildResult result = runChild(argv);
        EXPECT_EQ(result.exitStatus, 2) << arguments[1] << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

} // namespace

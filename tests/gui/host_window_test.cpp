// The host window on a private X server: sources, chains and the property sheet drawn from
// the module's property model, the editor button, the side-chain list and live playback to
// the silent output.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

#include <filesystem>
#include <fstream>
#include <set>

#include <tavlo/properties.h>

#include "fixture_ids.h"
#include "fixture_stats_access.h"
#include "gl_drivers.h"
#include "gui/audio_health_view.h"
#include "gui/live_player.h"
#include "gui/property_sheet_view.h"
#include "gui_test_support.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace {
using orvane::fixtures::StatsHandle;

// The names of this process's threads, as `top -H` shows them.
std::multiset<std::string> threadNames() {
    std::multiset<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names.insert(name);
    }
    return names;
}

std::string fixtureDir() {
    const char* dir = std::getenv("ORVANE_FIXTURE_DIR");
    return dir ? dir : "";
}

// A window with file sources "A" and "B" (tones), a vst3_filter on A, the filter selected and
// the scan over.
class WindowWithFilter : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        window = std::make_unique<TestWindow>();
        HostWindow& w = **window;
        // B carries a constant offset, so that its samples never sum to nothing.
        w.addFileSources(
            {writeToneFile(dir / "A.wav", 2.0), writeToneFile(dir / "B.wav", 2.0, 0.25f)});
        ASSERT_TRUE(pumpUntil([&] { return w.sources().size() == 2; }));
        w.selectSource(0);
        w.addFilter();
        ASSERT_TRUE(pumpUntil([&] { return !w.sources()[0].filters.empty(); }));
        // The effect list is enabled once the scan is over.
        ASSERT_TRUE(pumpUntil([&] {
            auto* list = sheetWidget<QComboBox>(w, "vst3_plugin");
            return list && list->isEnabled() && list->count() > 1;
        })) << "the effect list never filled";
        filter = w.sources()[0].filters[0].filter;
    }
    void TearDown() override { window.reset(); }

    // Picks the effect and waits for the sheet that the host builds after the update.
    void choose(const std::string& effect, const char* shownWhenLoaded) {
        HostWindow& w = **window;
        ASSERT_TRUE(chooseInSheet(w, "vst3_plugin", effect)) << effect << " is not offered";
        ASSERT_TRUE(pumpUntil([&] {
            return w.pendingTasks() == 0 && sheetShows(w, shownWhenLoaded);
        })) << effect
            << ": no " << shownWhenLoaded << " on the sheet";
    }

    TempDir dir;
    std::unique_ptr<TestWindow> window;
    tavlo_source_t* filter = nullptr;
};

TEST(HostWindowTest, OpensWithSourcesTitleAndSilentOutputStatus) {
    SKIP_WITHOUT_X_SERVER();
    TempDir dir;
    TestWindow window;
    EXPECT_TRUE(window->windowTitle().contains("Tavlo"));
    window->addFileSources({writeToneFile(dir / "Voice.wav", 0.5)});
    ASSERT_TRUE(pumpUntil([&] { return window->sources().size() == 1; }));
    auto* list = window->findChild<QTreeWidget*>("sources");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Voice");
    EXPECT_TRUE(window->audioStatus().contains("silent output"))
        << window->audioStatus().toStdString();
    EXPECT_TRUE(pumpUntil([&] { return window->scanStatus().contains("done"); }))
        << window->scanStatus().toStdString();
    window->removeSource(0);
    EXPECT_TRUE(pumpUntil([&] { return window->pendingTasks() == 0; }));
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

TEST_F(WindowWithFilter, FixtureSheetOffersTheGenericEditorAndFeedsTheChosenSideChainSource) {
    HostWindow& w = **window;
    choose("AuxStereo", "sidechain_source");
    // The fixture has no editor view: the warning line, and the button opens the generic
    // window; the extra generic button is for effects with an editor of their own.
    EXPECT_TRUE(sheetShows(w, "vst3_open_gui"));
    EXPECT_FALSE(sheetShows(w, "vst3_open_generic"));
    auto* noView = sheetWidget<QLabel>(w, "vst3_noview");
    ASSERT_NE(noView, nullptr);
    EXPECT_TRUE(noView->isVisible());
    EXPECT_EQ(noView->property("infoType").toInt(), int(TAVLO_TEXT_INFO_WARNING));
    EXPECT_TRUE(sheetShows(w, "vst3_rescan"));
    EXPECT_FALSE(sheetShows(w, "vst3_error"));

    auto* sidechain = sheetWidget<QComboBox>(w, "sidechain_source");
    ASSERT_NE(sidechain, nullptr);
    QStringList offered;
    for (int i = 0; i < sidechain->count(); ++i)
        offered << sidechain->itemData(i).toString();
    EXPECT_EQ(offered, QStringList({"none", "B"})) << offered.join(",").toStdString();

    // Choosing the other source goes through the host's update on the settings thread, and
    // once playing, B's audio reaches the effect's auxiliary input.
    StatsHandle stats(orvane::fixtures::sharedObjectPath(fixtureDir(), "AuxStereo"));
    ASSERT_TRUE(stats.valid());
    ASSERT_TRUE(chooseInSheet(w, "sidechain_source", "B"));
    ASSERT_TRUE(pumpUntil([&] { return w.pendingTasks() == 0; }));
    EXPECT_EQ(filterSetting(filter, "sidechain_source"), "B");
    w.player()->setLoop(true);
    w.player()->play();
    EXPECT_TRUE(pumpUntil([&] { return stats->lastAuxSum.load() > 100.0; }))
        << "no side-chain audio; last aux sum " << stats->lastAuxSum.load();
    EXPECT_EQ(stats->lastAuxChannels.load(), 2);
    w.player()->stop();

    // Another effect, without a side-chain bus: the sheet is built anew and the list goes.
    choose("Gain", "vst3_noview");
    EXPECT_FALSE(sheetShows(w, "sidechain_source"));
    EXPECT_EQ(filterSetting(filter, "vst3_plugin"), orvane::fixtures::classIdText("Gain").data());
}

TEST_F(WindowWithFilter, RenamingTheSideChainSourceKeepsTheSideChainAndUndoNamesItBack) {
    HostWindow& w = **window;
    choose("AuxStereo", "sidechain_source");
    ASSERT_TRUE(chooseInSheet(w, "sidechain_source", "B"));
    ASSERT_TRUE(pumpUntil([&] { return w.pendingTasks() == 0; }));
    w.renameSource(1, "Bass");
    ASSERT_TRUE(pumpUntil([&] { return w.pendingTasks() == 0; }));
    EXPECT_STREQ(tavlo_source_get_name(w.sources()[1].source), "Bass");
    EXPECT_EQ(filterSetting(filter, "sidechain_source"), "Bass");
    EXPECT_EQ(w.findChild<QTreeWidget*>("sources")->topLevelItem(1)->text(0), "Bass");
    // A name another source has is refused.
    w.renameSource(1, "A");
    EXPECT_STREQ(tavlo_source_get_name(w.sources()[1].source), "Bass");
    w.history()->undo();
    ASSERT_TRUE(pumpUntil([&] { return w.pendingTasks() == 0; }));
    EXPECT_STREQ(tavlo_source_get_name(w.sources()[1].source), "B");
    EXPECT_EQ(filterSetting(filter, "sidechain_source"), "B");
}

TEST_F(WindowWithFilter, ZamEditorOpensFromTheSheetDrawnAndTitledAndClosesWithTheFilter) {
    HostWindow& w = **window;
    choose("ZamCompX2", "vst3_open_gui");
    EXPECT_FALSE(sheetShows(w, "vst3_noview"));
    EXPECT_TRUE(sheetShows(w, "sidechain_source")); // ZamCompX2 has a side-chain input

    auto* button = sheetWidget<QPushButton>(w, "vst3_open_gui");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    const QString title = "VST3 1: VST3 Plugin - ZamCompX2";
    ASSERT_TRUE(pumpUntil([&] { return windowTitled(title) != nullptr; })) << "no editor window";
    QWidget* editor = windowTitled(title);
    // The effect draws into the embedded window on its own timer: wait for a picture.
    EXPECT_TRUE(pumpUntil([&] { return distinctColours(grabFromScreen(editor)) > 16; }))
        << "the editor stayed blank";
    pinLoadedGlDrivers();

    // Closed with its close button, the editor comes back with the next press.
    editor->close();
    ASSERT_TRUE(pumpUntil([&] { return windowTitled(title) == nullptr; }));
    button = sheetWidget<QPushButton>(w, "vst3_open_gui");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return windowTitled(title) == editor; }));

    // Deleting the filter takes its editor with it.
    w.selectFilter(0);
    w.removeSelectedFilter();
    EXPECT_TRUE(pumpUntil([&] { return windowTitled(title) == nullptr && w.pendingTasks() == 0; }));
    EXPECT_TRUE(w.sources()[0].filters.empty());
}

TEST_F(WindowWithFilter, PlaybackToTheSilentOutputRunsTheFilterAndMovesTheMeter) {
    HostWindow& w = **window;
    StatsHandle stats(orvane::fixtures::sharedObjectPath(fixtureDir(), "Gain"));
    ASSERT_TRUE(stats.valid()) << "cannot open the Gain fixture's counters";
    choose("Gain", "vst3_noview");
    const int64_t processedBefore = stats->processCalls.load();
    LivePlayer& player = *w.player();
    player.setLoop(true);
    player.play();
    // About two seconds of audio at real-time pace: 200 blocks of 10 ms.
    ASSERT_TRUE(pumpUntil([&] { return player.packetsDelivered() >= 2 * 200; }, 30000));
    EXPECT_EQ(player.state(), TransportState::Playing); // looped past the 2 s files
    EXPECT_GT(stats->processCalls.load() - processedBefore, 150);
    auto* meter = w.findChild<QTreeWidget*>("sources")->itemWidget(
        w.findChild<QTreeWidget*>("sources")->topLevelItem(0), 1);
    ASSERT_NE(meter, nullptr);
    EXPECT_GT(qobject_cast<QProgressBar*>(meter)->value(), 0);

    // Out of the chain, the filter is no longer called.
    w.setFilterEnabled(0, false);
    ASSERT_TRUE(pumpUntil([&] { return w.pendingTasks() == 0; }));
    pumpFor(100);
    const int64_t processedWhileOff = stats->processCalls.load();
    const uint64_t packets = player.packetsDelivered();
    ASSERT_TRUE(pumpUntil([&] { return player.packetsDelivered() >= packets + 40; }));
    EXPECT_EQ(stats->processCalls.load(), processedWhileOff);
    player.stop();
}

// While playing: the audio thread and each file's read-ahead carry their names, the status
// bar shows the audio thread's busy share and the late periods, and the line under the filter
// list gives the filter's share of the audio time.
TEST_F(WindowWithFilter, PlaybackShowsTheLoadFiguresAndTheThreadsHaveNames) {
    HostWindow& w = **window;
    choose("Gain", "vst3_noview");
    LivePlayer& player = *w.player();
    player.setLoop(true);
    player.play();
    ASSERT_TRUE(pumpUntil([&] { return player.packetsDelivered() >= 2 * 150; }, 30000));
    AudioHealthView& view = *w.audioHealthView();
    view.tick();
    pumpFor(300);
    view.tick(); // a second tick has figures for the time between the two
    const std::multiset<std::string> names = threadNames();
    EXPECT_GE(names.count("tavlo-audio"), 1u);
    EXPECT_GE(names.count("tavlo-read"), 2u) << "one read-ahead per file source";
    EXPECT_GE(names.count("tavlo-settings"), 1u);
    const QString status = view.statusLabel()->text();
    EXPECT_TRUE(status.contains("Audio thread busy ") && status.contains("%") &&
                status.contains("late periods: "))
        << status.toStdString();
    EXPECT_TRUE(view.filterLoadLabel()->text().contains("VST3 1 "))
        << view.filterLoadLabel()->text().toStdString();
    EXPECT_GT(w.audioHealth().periods.load(), 100u);
    player.stop();
}

// Late periods: the count stays in the status bar with the time of the last one, and the log
// gets one line for each second in which some ran late.
TEST(AudioHealthViewTest, LatePeriodsAreCountedShownWithTheirTimeAndLoggedOncePerSecond) {
    SKIP_WITHOUT_X_SERVER();
    AudioHealth health;
    QObject owner;
    AudioHealthView view(health, {}, &owner);
    std::unique_ptr<QLabel> label(view.statusLabel()), load(view.filterLoadLabel());
    LogCapture log;
    const uint64_t now = AudioHealth::steadyNs();
    for (int i = 0; i < 3; ++i) // rendered in 12 ms, due after 10 ms
        health.periodRendered(now, now + 12000000, now + 10000000, 10000000);
    health.periodRendered(now, now + 2000000, now + 10000000, 10000000);
    health.underflow();
    view.tick();
    EXPECT_EQ(log.count("audio: 3 late periods in the last second"), 1u);
    EXPECT_TRUE(log.contains("audio: 1 device underflows in the last second"));
    QString text = label->text();
    EXPECT_TRUE(text.contains("late periods: 3") && text.contains("underflows: 1") &&
                text.contains("(last "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("busy 95.0 %")) << text.toStdString(); // 38 ms in 40 ms
    view.tick(); // a second without late periods: no line, the count stays
    EXPECT_EQ(log.countContaining("late periods in the last second"), 1u);
    EXPECT_TRUE(label->text().contains("late periods: 3")) << label->text().toStdString();
    view.logTotals();
    EXPECT_EQ(log.count("audio: 4 periods played, 3 late, 1 device underflows, busy 95.0 %"), 1u);
}

} // namespace

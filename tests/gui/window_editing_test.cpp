// The window as a place to work, driven with key presses and mouse clicks: the modified marker
// and the Save / Discard / Cancel box before the scene is dropped, undo and redo of the chain's
// changes and of an effect switch (the earlier effect comes back with its state), edits made
// outside the sheet as one step each, the effect picker's search, drag to reorder, latency.
#include <cmath>

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>

#include <tavlo/frontend-api.h>

#include "fixture_ids.h"
#include "fixture_stats_access.h"
#include "gl_drivers.h"
#include "gui/effect_picker.h"
#include "gui/filter_latency.h"
#include "gui_test_support.h"
#include "scene.h"
#include "temp_dir.h"

namespace {
using orvane::fixtures::StatsHandle;

std::string fixtureDir() {
    const char* dir = std::getenv("ORVANE_FIXTURE_DIR");
    return dir ? dir : "";
}

// The first plain value of the filter's first writable parameter, and its id.
struct FirstParameter {
    long long id = -1;
    double value = 0.0, minimum = 0.0, maximum = 1.0;
};
FirstParameter firstParameter(tavlo_source_t* filter) {
    FirstParameter found;
    DataRef answer = DataRef::created();
    if (!tavlo_source_query(filter, "vst3_parameters", nullptr, answer.get()))
        return found;
    tavlo_data_array_t* list = tavlo_data_get_array(answer.get(), "parameters");
    for (size_t i = 0; list && i < tavlo_data_array_count(list); ++i) {
        DataRef entry(tavlo_data_array_item(list, i));
        if (tavlo_data_get_bool(entry.get(), "read_only"))
            continue;
        found.id = tavlo_data_get_int(entry.get(), "id");
        found.value = tavlo_data_get_double(entry.get(), "current");
        found.minimum = tavlo_data_get_double(entry.get(), "min");
        found.maximum = tavlo_data_get_double(entry.get(), "max");
        break;
    }
    if (list)
        tavlo_data_array_release(list);
    return found;
}

// Edits a parameter as the effect's own editor does (the host hears nothing of it).
bool editAsTheEditorDoes(tavlo_source_t* filter, long long id, double value) {
    DataRef arguments = DataRef::created();
    tavlo_data_set_int(arguments.get(), "id", id);
    tavlo_data_set_double(arguments.get(), "value", value);
    DataRef answer = DataRef::created();
    return tavlo_source_query(filter, "vst3_set_parameter", arguments.get(), answer.get()) &&
           tavlo_data_get_bool(answer.get(), "ok");
}

QMessageBox* unsavedPrompt() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "unsavedPrompt" && widget->isVisible())
            return qobject_cast<QMessageBox*>(widget);
    return nullptr;
}

EffectPicker* openPicker() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* picker = dynamic_cast<EffectPicker*>(widget); picker && picker->isVisible())
            return picker;
    return nullptr;
}

// A window with one tone source "Voice", its undo history clean.
class EditingWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        window = std::make_unique<TestWindow>();
        HostWindow& w = **window;
        w.addFileSources({writeToneFile(dir / "Voice.wav", 2.0)});
        ASSERT_TRUE(pumpUntil([&] { return w.sources().size() == 1; }));
        w.history()->clear(); // the scene as the test begins: nothing to undo, nothing unsaved
        w.activateWindow();
        ASSERT_TRUE(pumpUntil([&] { return w.scanStatus().contains("done"); }, 60000));
    }
    void TearDown() override { window.reset(); }

    HostWindow& w() { return **window; }
    // Key presses go to the window as the keyboard sends them, shortcuts included.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target && target->window() == window->get() ? target : window->get(),
                        Qt::Key(key), modifiers);
    }
    // Adds the effect through the picker as a user does: the chain's "Add VST3..." button,
    // the name typed into the search, Enter.
    void addThroughPicker(const QString& typed, const std::string& expectEffect) {
        const size_t before = w().sources()[0].filters.size();
        QTest::mouseClick(w().findChild<QPushButton*>("addFilter"), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([] { return openPicker() != nullptr; }));
        EffectPicker* picker = openPicker();
        auto* search = picker->findChild<QLineEdit*>("effectSearch");
        ASSERT_NE(search, nullptr);
        QTest::keyClicks(search, typed);
        QTest::keyClick(search, Qt::Key_Return);
        ASSERT_TRUE(pumpUntil([&] {
            return w().pendingTasks() == 0 && w().sources()[0].filters.size() == before + 1;
        }));
        EXPECT_EQ(filterSetting(w().sources()[0].filters.back().filter, "vst3_name"), expectEffect);
    }
    void waitIdle() {
        ASSERT_TRUE(pumpUntil([&] { return w().pendingTasks() == 0; }));
    }

    TempDir dir;
    std::unique_ptr<TestWindow> window;
};

TEST_F(EditingWindow, UnsavedChangesAreAskedForBeforeQuitAndSavedOnSave) {
    const std::string scene = dir / "Work.json";
    w().saveSceneFile(scene);
    ASSERT_TRUE(pumpUntil([&] { return w().scenePath() == scene && !w().modified(); }));
    EXPECT_FALSE(w().isWindowModified());
    EXPECT_EQ(w().windowTitle(), "Tavlo - Work[*]");

    // Nothing unsaved: Ctrl+Q would close at once, so first make a change.
    addThroughPicker("gain", "Gain");
    EXPECT_TRUE(w().modified());
    EXPECT_TRUE(w().isWindowModified()); // the "*" in the title

    // Cancel keeps everything.
    press(Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([] { return unsavedPrompt() != nullptr; })) << "no prompt on Ctrl+Q";
    QTest::mouseClick(unsavedPrompt()->button(QMessageBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([] { return unsavedPrompt() == nullptr; }));
    pumpFor(200);
    EXPECT_TRUE(w().isVisible());
    EXPECT_EQ(w().sources()[0].filters.size(), 1u);

    // Opening another scene asks too; Escape is Cancel.
    w().newScene();
    ASSERT_TRUE(pumpUntil([] { return unsavedPrompt() != nullptr; }));
    QTest::keyClick(unsavedPrompt(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([] { return unsavedPrompt() == nullptr; }));
    pumpFor(200);
    EXPECT_EQ(w().sources().size(), 1u);

    // Save writes the scene to its file, then the window closes.
    w().close();
    ASSERT_TRUE(pumpUntil([] { return unsavedPrompt() != nullptr; })) << "no prompt on close";
    QTest::mouseClick(unsavedPrompt()->button(QMessageBox::Save), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !w().isVisible(); })) << "the window stayed";
    const SceneDescription saved = readSceneFile(scene);
    ASSERT_EQ(saved.sources.size(), 1u);
    ASSERT_EQ(saved.sources[0].filters.size(), 1u);
    EXPECT_STREQ(tavlo_data_get_string(saved.sources[0].filters[0].settings.get(), "vst3_name"),
                 "Gain");
}

TEST_F(EditingWindow, DiscardDropsTheChangesAndCloseWithoutAskingNeverAsks) {
    addThroughPicker("gain", "Gain");
    w().newScene();
    ASSERT_TRUE(pumpUntil([] { return unsavedPrompt() != nullptr; }));
    QTest::mouseClick(unsavedPrompt()->button(QMessageBox::Discard), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return w().pendingTasks() == 0 && w().sources().empty(); }));
    EXPECT_FALSE(w().modified());
    EXPECT_EQ(w().windowTitle(), "Tavlo - Untitled[*]");

    w().addFileSources({writeToneFile(dir / "Other.wav", 0.5)});
    ASSERT_TRUE(pumpUntil([&] { return w().sources().size() == 1; }));
    EXPECT_TRUE(w().modified());
    w().closeWithoutAsking(); // a termination signal's way
    ASSERT_TRUE(pumpUntil([&] { return !w().isVisible(); }));
    EXPECT_EQ(unsavedPrompt(), nullptr);
}

TEST_F(EditingWindow, UndoAndRedoCoverAddRemoveMoveEnableRenameAndSources) {
    addThroughPicker("gain", "Gain");
    addThroughPicker("auxstereo", "AuxStereo");
    const std::vector<HostWindow::Filter> added = w().sources()[0].filters;
    ASSERT_EQ(added.size(), 2u);
    auto order = [&] {
        std::vector<tavlo_source_t*> now;
        if (w().sources().empty())
            return now;
        for (const HostWindow::Filter& filter : w().sources()[0].filters)
            now.push_back(filter.filter);
        return now;
    };
    auto* chain = w().findChild<QListWidget*>("filters");

    // Delete on the filter clicked, then Ctrl+Z: back in its place, the same filter.
    QTest::mouseClick(chain->viewport(), Qt::LeftButton, {},
                      chain->visualItemRect(chain->item(0)).center());
    ASSERT_TRUE(chain->hasFocus());
    ASSERT_EQ(w().selectedFilter(), 0);
    press(Qt::Key_Delete);
    waitIdle();
    ASSERT_EQ(w().sources()[0].filters.size(), 1u);
    press(Qt::Key_Z, Qt::ControlModifier);
    waitIdle();
    EXPECT_EQ(order(), std::vector<tavlo_source_t*>({added[0].filter, added[1].filter}));
    // Ctrl+Shift+Z redoes the removal.
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    waitIdle();
    EXPECT_EQ(order(), std::vector<tavlo_source_t*>({added[1].filter}));
    press(Qt::Key_Z, Qt::ControlModifier);
    waitIdle();

    // Move, disable (drawn greyed), rename: each one step back.
    w().selectFilter(0);
    w().moveSelectedFilter(+1);
    waitIdle();
    EXPECT_EQ(order(), std::vector<tavlo_source_t*>({added[1].filter, added[0].filter}));
    w().setFilterEnabled(1, false);
    waitIdle();
    EXPECT_FALSE(w().sources()[0].filters[1].enabled);
    EXPECT_NE(chain->item(1)->foreground().color(), chain->item(0)->foreground().color());
    w().renameFilter(1, "Level");
    waitIdle();
    EXPECT_EQ(std::string(tavlo_source_get_name(added[0].filter)), "Level");
    EXPECT_TRUE(chain->item(1)->text().startsWith("Level"));
    for (int step = 0; step < 3; ++step) {
        w().history()->undo();
        waitIdle();
    }
    EXPECT_EQ(std::string(tavlo_source_get_name(added[0].filter)), "VST3 1");
    EXPECT_TRUE(w().sources()[0].filters[0].enabled && w().sources()[0].filters[1].enabled);
    EXPECT_EQ(order(), std::vector<tavlo_source_t*>({added[0].filter, added[1].filter}));

    // A source removed with its chain comes back with it, and plays again.
    tavlo_source_t* source = w().sources()[0].source;
    w().removeSource(0);
    waitIdle();
    EXPECT_TRUE(w().sources().empty());
    press(Qt::Key_Z, Qt::ControlModifier);
    waitIdle();
    ASSERT_EQ(w().sources().size(), 1u);
    EXPECT_EQ(w().sources()[0].source, source);
    EXPECT_EQ(order(), std::vector<tavlo_source_t*>({added[0].filter, added[1].filter}));

    // Undone as far back as the clean state, the title loses its marker.
    while (w().history()->canUndo()) {
        w().history()->undo();
        waitIdle();
    }
    EXPECT_FALSE(w().modified());
    EXPECT_TRUE(w().sources()[0].filters.empty());
}

TEST_F(EditingWindow, UndoOfAnEffectSwitchBringsTheEffectBackWithItsState) {
    StatsHandle stats(orvane::fixtures::sharedObjectPath(fixtureDir(), "Gain"));
    ASSERT_TRUE(stats.valid());
    addThroughPicker("gain", "Gain");
    tavlo_source_t* gainFilter = w().sources()[0].filters[0].filter;
    pumpFor(1000); // the window has read the new effect's parameters once
    const FirstParameter gain = firstParameter(gainFilter);
    ASSERT_GE(gain.id, 0);
    const double edited = gain.minimum + 0.8 * (gain.maximum - gain.minimum);
    ASSERT_TRUE(editAsTheEditorDoes(gainFilter, gain.id, edited));
    // The processor takes the value with its next blocks; the watch makes it one step.
    w().player()->setLoop(true);
    w().player()->play();
    ASSERT_TRUE(pumpUntil([&] { return w().history()->count() == 2; }))
        << "the edit made outside the sheet is no undo step";
    EXPECT_TRUE(w().history()->undoText().contains("Gain"))
        << w().history()->undoText().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return stats->gain.load() > 1.5; }));
    w().player()->stop();
    const double processorGain = stats->gain.load();

    // Switch the effect in the sheet, then Ctrl+Z.
    ASSERT_TRUE(pumpUntil([&] { return sheetShows(w(), "vst3_plugin"); }));
    ASSERT_TRUE(chooseInSheet(w(), "vst3_plugin", "AuxStereo"));
    ASSERT_TRUE(pumpUntil([&] {
        return w().pendingTasks() == 0 && w().history()->count() == 3 &&
               sheetShows(w(), "sidechain_source");
    }));
    EXPECT_EQ(filterSetting(w().sources()[0].filters[0].filter, "vst3_name"), "AuxStereo");
    w().findChild<QListWidget*>("filters")->setFocus();
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] {
        return w().pendingTasks() == 0 &&
               filterSetting(w().sources()[0].filters[0].filter, "vst3_name") == "Gain";
    }));
    tavlo_source_t* restored = w().sources()[0].filters[0].filter;
    EXPECT_NEAR(firstParameter(restored).value, edited, 1e-6) << "the state stayed behind";
    EXPECT_NEAR(stats->gain.load(), processorGain, 1e-6); // the new instance took the state

    // Redo switches again; undo twice more takes the edit back, then the filter.
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(pumpUntil([&] {
        return w().pendingTasks() == 0 &&
               filterSetting(w().sources()[0].filters[0].filter, "vst3_name") == "AuxStereo";
    }));
    w().history()->undo();
    ASSERT_TRUE(pumpUntil([&] {
        return w().pendingTasks() == 0 &&
               filterSetting(w().sources()[0].filters[0].filter, "vst3_name") == "Gain";
    }));
    w().history()->undo();
    EXPECT_NEAR(firstParameter(w().sources()[0].filters[0].filter).value, gain.value, 1e-6);
    pumpFor(1000); // the watch reads the value the window set and takes it as no new step
    EXPECT_EQ(w().history()->index(), 1);
}

TEST_F(EditingWindow, PickerFiltersAsOneTypesAndLoadsNothingUntilChosen) {
    StatsHandle stats(orvane::fixtures::sharedObjectPath(fixtureDir(), "Gain"));
    ASSERT_TRUE(stats.valid());
    const int64_t created = stats->componentInitializes.load();
    QTest::mouseClick(w().findChild<QPushButton*>("addFilter"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([] { return openPicker() != nullptr; }));
    EffectPicker* picker = openPicker();
    const QStringList all = picker->shownNames();
    EXPECT_TRUE(all.contains("Gain") && all.contains("ZamCompX2")) << all.join(",").toStdString();
    auto* search = picker->findChild<QLineEdit*>("effectSearch");
    QTest::keyClicks(search, "zAmC");
    const QStringList shown = picker->shownNames();
    ASSERT_FALSE(shown.isEmpty());
    for (const QString& name : shown)
        EXPECT_TRUE(name.contains("ZamComp", Qt::CaseInsensitive)) << name.toStdString();
    EXPECT_FALSE(shown.contains("Gain"));
    QTest::keyClicks(search, "nothing-like-this");
    EXPECT_TRUE(picker->shownNames().isEmpty());
    // Vendor and category from the module's list count too, and each row tells how the effect
    // runs on the window's stereo layout.
    search->clear();
    QTest::keyClicks(search, "zammit reverb");
    EXPECT_EQ(picker->shownNames(), QStringList({"ZamVerb"}));
    auto* rows = picker->findChild<QTreeWidget*>("effectList");
    search->clear();
    QTest::keyClicks(search, "zamcomp");
    QTreeWidgetItem* mono =
        rows->findItems("ZamComp", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(mono, nullptr);
    EXPECT_TRUE(mono->text(3).contains("linked mono")) << mono->text(3).toStdString();
    EXPECT_EQ(stats->componentInitializes.load(), created) << "the picker loaded an effect";

    // Double-click adds in one step.
    search->clear();
    QTest::keyClicks(search, "Gain");
    auto* list = picker->findChild<QTreeWidget*>("effectList");
    QTreeWidgetItem* row = list->findItems("Gain", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(row, nullptr);
    const QRect rect = list->visualItemRect(row);
    // A double click as the mouse sends it: click, then the second press and its release.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(
        pumpUntil([&] { return w().pendingTasks() == 0 && !w().sources()[0].filters.empty(); }));
    EXPECT_EQ(openPicker(), nullptr);
    EXPECT_EQ(w().history()->count(), 1);
    EXPECT_TRUE(pumpUntil([&] { return sheetShows(w(), "vst3_noview"); })); // loaded
}

TEST_F(EditingWindow, DraggingAFilterReordersTheChainAsOneStep) {
    addThroughPicker("gain", "Gain");
    addThroughPicker("auxstereo", "AuxStereo");
    tavlo_source_t* first = w().sources()[0].filters[0].filter;
    tavlo_source_t* second = w().sources()[0].filters[1].filter;
    auto* chain = w().findChild<QListWidget*>("filters");
    // A drag within the list ends in the list model's move of the row, which is what the
    // window listens to. (The drag's own loop follows the X pointer, which nothing moves on the
    // private server, so the move is made here as the drop makes it.)
    ASSERT_EQ(chain->dragDropMode(), QAbstractItemView::InternalMove);
    ASSERT_TRUE(chain->model()->moveRow({}, 0, {}, 2));
    ASSERT_TRUE(pumpUntil([&] {
        return w().pendingTasks() == 0 && w().sources()[0].filters[0].filter == second;
    })) << "the drag did not reorder the chain";
    EXPECT_EQ(w().sources()[0].filters[1].filter, first);
    EXPECT_EQ(chain->count(), 2);
    w().history()->undo();
    waitIdle();
    EXPECT_EQ(w().sources()[0].filters[0].filter, first);
}

TEST_F(EditingWindow, GenericEditorKeysAreOneStepAndPresetsLoadAsOneStep) {
    StatsHandle stats(orvane::fixtures::sharedObjectPath(fixtureDir(), "Gain"));
    ASSERT_TRUE(stats.valid());
    addThroughPicker("gain", "Gain");
    pumpFor(1000); // the window has read the new effect's parameters once
    const FirstParameter start = firstParameter(w().sources()[0].filters[0].filter);
    w().openFilterEditor(0, true); // the module's generic window, from the filter's menu
    QWidget* editor = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "vst3GenericEditor" && widget->isVisible())
                editor = widget;
        return editor != nullptr;
    }));
    auto* slider = editor->findChild<QSlider*>(QString("parameter%1").arg(start.id));
    ASSERT_NE(slider, nullptr);
    // Three key presses in a row: one step.
    const int steps = w().history()->count();
    slider->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(slider, Qt::Key_PageUp);
    ASSERT_TRUE(pumpUntil([&] { return w().history()->count() == steps + 1; }));
    pumpFor(1000);
    EXPECT_EQ(w().history()->count(), steps + 1);
    const double edited = firstParameter(w().sources()[0].filters[0].filter).value;
    EXPECT_GT(edited, start.value);

    // The state as a preset file, with the processor's gain in it.
    w().player()->setLoop(true);
    w().player()->play();
    ASSERT_TRUE(pumpUntil([&] { return std::fabs(stats->gain.load() - edited) < 1e-6; }));
    w().player()->stop();
    const std::string preset = dir / "Louder.vstpreset";
    bool saved = false, savedOk = false;
    w().savePreset(0, preset, [&](bool ok) {
        saved = true;
        savedOk = ok;
    });
    ASSERT_TRUE(pumpUntil([&] { return saved; }));
    ASSERT_TRUE(savedOk);

    w().history()->undo(); // the slider's step
    EXPECT_NEAR(firstParameter(w().sources()[0].filters[0].filter).value, start.value, 1e-6);
    // The processor takes the value back with its next blocks (the saved state is its own).
    w().player()->play();
    ASSERT_TRUE(pumpUntil([&] { return std::fabs(stats->gain.load() - start.value) < 1e-6; }));
    w().player()->stop();
    pumpFor(700);
    const int before = w().history()->index();
    ASSERT_TRUE(w().loadPreset(0, preset));
    ASSERT_TRUE(pumpUntil([&] {
        return w().pendingTasks() == 0 && w().history()->index() == before + 1 &&
               std::fabs(firstParameter(w().sources()[0].filters[0].filter).value - edited) < 1e-6;
    })) << "the preset's state did not reach the effect";
    w().history()->undo();
    EXPECT_TRUE(pumpUntil([&] {
        return w().pendingTasks() == 0 &&
               std::fabs(firstParameter(w().sources()[0].filters[0].filter).value - start.value) <
                   1e-6;
    }));
    // A preset of another effect is refused and changes nothing.
    addThroughPicker("auxstereo", "AuxStereo");
    const int count = w().history()->count();
    w().loadPreset(1, preset);
    pumpFor(300);
    waitIdle();
    EXPECT_EQ(w().history()->count(), count);
}

TEST_F(EditingWindow, PlayingThroughEffectsWithMetersMakesNoUndoStep) {
    // Meters an effect reports back are no edits: playing leaves the history and the title as
    // they were.
    addThroughPicker("zamcompx2", "ZamCompX2");
    addThroughPicker("zamgatex2", "ZamGateX2");
    addThroughPicker("zamdynamiceq", "ZamDynamicEQ");
    w().history()->setClean();
    const int steps = w().history()->count();
    w().player()->setLoop(true);
    w().player()->play();
    pumpFor(3000);
    w().player()->stop();
    EXPECT_EQ(w().history()->count(), steps) << w().history()->undoText().toStdString();
    EXPECT_FALSE(w().modified());
}

TEST_F(EditingWindow, DoubleClickOpensTheEditorWhereItWasAndTheSceneKeepsThePlace) {
    addThroughPicker("zamcompx2", "ZamCompX2");
    ASSERT_TRUE(pumpUntil([&] { return sheetShows(w(), "vst3_open_gui"); }));
    auto* chain = w().findChild<QListWidget*>("filters");
    const QPoint row = chain->visualItemRect(chain->item(0)).center();
    auto doubleClick = [&] {
        QTest::mouseClick(chain->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(chain->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseRelease(chain->viewport(), Qt::LeftButton, {}, row);
    };
    const QString title = "VST3 1: VST3 Plugin - ZamCompX2";
    doubleClick();
    ASSERT_TRUE(pumpUntil([&] { return windowTitled(title) != nullptr; })) << "no editor";
    QWidget* editor = windowTitled(title);
    // Once drawn, the editor's GL drivers stay loaded for the leak check at exit.
    EXPECT_TRUE(pumpUntil([&] { return distinctColours(grabFromScreen(editor)) > 16; }));
    pinLoadedGlDrivers();
    const QPoint place(310, 170);
    editor->move(place);
    pumpFor(300);
    editor->close();
    ASSERT_TRUE(pumpUntil([&] { return windowTitled(title) == nullptr; }));
    doubleClick();
    ASSERT_TRUE(pumpUntil([&] { return windowTitled(title) != nullptr; }));
    EXPECT_EQ(windowTitled(title)->pos(), place);

    // Saved with the scene, the place comes back with it.
    const std::string scene = dir / "Placed.json";
    w().saveSceneFile(scene);
    ASSERT_TRUE(pumpUntil([&] { return !w().modified() && w().pendingTasks() == 0; }));
    ASSERT_TRUE(w().openSceneFile(scene));
    ASSERT_TRUE(pumpUntil([&] {
        return w().pendingTasks() == 0 && w().sources().size() == 1 &&
               w().sources()[0].filters.size() == 1 && windowTitled(title) == nullptr;
    }));
    ASSERT_TRUE(pumpUntil([&] { return sheetShows(w(), "vst3_open_gui"); }));
    w().openFilterEditor(0);
    ASSERT_TRUE(pumpUntil([&] { return windowTitled(title) != nullptr; }));
    EXPECT_EQ(windowTitled(title)->pos(), place);
}

TEST_F(EditingWindow, LatencyCountsTheFixedBlockAndSumsTheChain) {
    addThroughPicker("gain", "Gain");
    auto* label = w().findChild<QLabel*>("chainLatency");
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return label->text().startsWith("Chain latency: "); }));
    const FilterLatency latency = readFilterLatency(w().sources()[0].filters[0].filter);
    EXPECT_TRUE(latency.known);
    EXPECT_EQ(label->text(), "Chain latency: " + latencyText(latency.total(), 48000));
    EXPECT_EQ(latencyText(1024, 48000), "1024 samples (21.3 ms)");
    EXPECT_EQ(latencyText(1, 48000), "1 sample (0.0 ms)");
    // Out of the chain, a filter adds nothing.
    w().setFilterEnabled(0, false);
    EXPECT_TRUE(pumpUntil([&] { return label->text() == "Chain latency: 0 samples (0.0 ms)"; }));
}

} // namespace

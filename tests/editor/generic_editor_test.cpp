// The generic parameter window under the private X server, on the Meter fixture (no view of
// its own; a "Gain" slider and a read-only "Meter"): the sheet's editor button opens it, edits
// go the editor's way to the processor, read-only values follow the controller, the button
// hides it again and the effect's teardown deletes it.
#include "editor/vst3_generic_editor.h"
#include "editor_test_support.h"
#include "filter/vst3_filter.h"
#include "fixture_plugin.h"
#include "module/module_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSlider>

#include <memory>

// The module defines this; these tests press the filter's sheet buttons without a module.
tavlo_module_t* orvaneModuleHandle() {
    return nullptr;
}

namespace {

std::shared_ptr<VST3Plugin> published(FixturePlugin& fixture) {
    return std::shared_ptr<VST3Plugin>(fixture.plugin.release(), deleteLaterNow);
}

bool anyLabelSays(QWidget* window, const QString& text) {
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->text().contains(text))
            return true;
    return false;
}

TEST(GenericEditor, OpensFromTheEditorButtonAndEditsTheWayAnEditorDoes) {
    SKIP_WITHOUT_X_SERVER();
    FixturePlugin fixture("Meter");
    ASSERT_TRUE(fixture.stats.valid());
    ASSERT_TRUE(fixture.load());
    FixtureStats* stats = fixture.stats.operator->();
    std::shared_ptr<VST3Plugin> plugin = published(fixture);
    plugin->startProcessing();
    Vst3AudioData& owner = fixture.owner;
    std::atomic_store(&owner.plugin, plugin);
    owner.noView = true;

    ASSERT_TRUE(openEditorClicked(nullptr, nullptr, &owner));
    QPointer<QWidget> window = genericEditorOf(*plugin);
    ASSERT_FALSE(window.isNull());
    pumpEvents(50);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), ": VST3 Plugin - Meter") << "no source, no name";
    auto* generic = dynamic_cast<VST3GenericEditor*>(window.data());
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->rowCount(), 2);
    const QList<QSlider*> sliders = window->findChildren<QSlider*>();
    ASSERT_EQ(sliders.size(), 1) << "Gain; the read-only Meter has no control";
    EXPECT_TRUE(window->findChildren<QComboBox*>().isEmpty());
    EXPECT_TRUE(window->findChildren<QCheckBox*>().isEmpty());
    EXPECT_TRUE(anyLabelSays(window, "1.000")) << "Gain's default in its units";

    // A click to the end of the slider: one complete edit.
    sliders.front()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_DOUBLE_EQ(plugin->editController()->getParamNormalized(0), 1.0);
    ASSERT_TRUE(plugin->processBlock(kBlockFrames));
    EXPECT_DOUBLE_EQ(stats->lastGainPointValue, 1.0) << "the processor got the edit";
    EXPECT_NEAR(stats->gain, 2.0, 1e-6);
    EXPECT_TRUE(anyLabelSays(window, "2.000"));

    // The meter's value as the output-change drain hands it to the controller.
    plugin->editController()->setParamNormalized(1, 0.42);
    generic->refresh();
    EXPECT_TRUE(anyLabelSays(window, "0.420"));

    // The same button hides it, and shows the same window again.
    ASSERT_TRUE(openEditorClicked(nullptr, nullptr, &owner));
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(openEditorClicked(nullptr, nullptr, &owner));
    EXPECT_EQ(genericEditorOf(*plugin), window.data());
    EXPECT_TRUE(window->isVisible());
    plugin->hideEditor(); // what unloading the effect does
    EXPECT_FALSE(window->isVisible());
    // "Open generic interface" (offered beside an editor of the effect's own) opens it too.
    owner.noView = false;
    ASSERT_TRUE(genericEditorClicked(nullptr, nullptr, &owner));
    EXPECT_EQ(genericEditorOf(*plugin), window.data());
    EXPECT_TRUE(window->isVisible());

    std::atomic_store(&owner.plugin, std::shared_ptr<VST3Plugin>());
    plugin.reset();
    EXPECT_TRUE(window.isNull()) << "deleted with the effect";
}

} // namespace

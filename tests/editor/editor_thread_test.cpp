// Hiding the editor from the settings thread, as the filter does when it withdraws an effect:
// the window changes on the main thread only.
#include "editor_test_support.h"
#include "filter/editor_title.h"
#include "filter/vst3_audio_data.h"
#include "recording_view.h"

#include <QPointer>

#include <memory>
#include <thread>

namespace {

class HideFromSettingsThread : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        plugin.reset(new VST3Plugin(&owner));
        VST3PluginEditorTestPeer::giveView(*plugin, &view);
        plugin->openEditor(editorTitle(&owner, plugin->name()), makeEmbeddedEditorWindow);
        window = VST3PluginEditorTestPeer::window(*plugin);
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->isVisible());
    }

    RecordingView view;
    Vst3AudioData owner;
    std::unique_ptr<VST3Plugin, void (*)(VST3Plugin*)> plugin{nullptr, deleteLaterNow};
    QPointer<VST3EditorWindow> window;
};

TEST_F(HideFromSettingsThread, IsCarriedOutOnTheMainThread) {
    std::thread settings([&] { plugin->hideEditor(); });
    settings.join();
    EXPECT_TRUE(window->isVisible()) << "the settings thread touched the window";
    pumpEvents(20);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(plugin->isEditorVisible());
    // The button shows it again.
    plugin->openEditor(editorTitle(&owner, plugin->name()), makeEmbeddedEditorWindow);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(HideFromSettingsThread, IsDroppedWhenTheEffectGoesFirst) {
    std::thread settings([&] { plugin->hideEditor(); });
    settings.join();
    plugin.reset();
    EXPECT_FALSE(window);
    pumpEvents(20);
}

} // namespace

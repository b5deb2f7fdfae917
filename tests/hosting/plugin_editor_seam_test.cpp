// VST3Plugin::openEditor against a window made by the factory it is given: the hosting core
// decides size, showing and retries without any widget code.
#include "fake_plug_view.h"
#include "filter/vst3_audio_data.h"
#include "hosting/plugin_editor_window.h"
#include "hosting/vst3_plugin.h"
#include "log_capture.h"
#include "plugin_test_peer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;

namespace {

// A view of a fixed size that answers everything else with kResultOk.
class SizedView : public FakePlugView {
  public:
    // On failure the rectangle is left as the caller passed it. Otherwise its edges start at 0, so
    // right and bottom are also the width and height.
    tresult PLUGIN_API getSize(ViewRect* rect) override {
        if (!sizeKnown)
            return kResultFalse;
        *rect = ViewRect(0, 0, 320, 240);
        return kResultOk;
    }
    bool sizeKnown = true;
};

// What the factory was asked for and what its windows were told; shared by every window.
struct WindowRecord {
    // Gets one entry per factory call, so its size tells how many windows were asked for.
    std::vector<std::string> titles;
    std::vector<std::pair<int, int>> attachSizes;
    int windowsAlive = 0;
    // An input: a test clears it to make attach fail.
    bool attachSucceeds = true;
    bool visible = false;
    // Also set by a test, in place of a user closing the window.
    bool closedByUser = false;
};
// A global, because the factory's parameters leave no room for a record. It must be set whenever a
// RecordingWindow is made or destroyed, as both change the count through it.
WindowRecord* record = nullptr;

class RecordingWindow : public PluginEditorWindow {
  public:
    RecordingWindow() { ++record->windowsAlive; }
    ~RecordingWindow() override { --record->windowsAlive; }
    bool attach(int width, int height) override {
        // Recorded before the answer, so a refused attach leaves its size here too.
        record->attachSizes.emplace_back(width, height);
        return record->attachSucceeds;
    }
    void showAndActivate() override {
        record->visible = true;
        // Showing a window again cancels an earlier close by the user.
        record->closedByUser = false;
    }
    void hide() override { record->visible = false; }
    bool wasClosedByUser() const override { return record->closedByUser; }
};

std::unique_ptr<PluginEditorWindow> makeRecordingWindow(IPlugView*, const std::string& title,
                                                        Linux::IRunLoop*) {
    record->titles.push_back(title);
    return std::make_unique<RecordingWindow>();
}

class EditorSeam : public ::testing::Test {
  protected:
    void SetUp() override {
        record = &windows;
        // A new view starts with one reference. That one goes to the plug-in with giveView, so the
        // test must not release or delete the view.
        view = new SizedView;
        VST3PluginTestPeer::giveView(*plugin, view);
    }
    void TearDown() override {
        // Must come before the record is cleared: destroying the plug-in destroys its window,
        // whose destructor still writes to the record.
        plugin.reset();
        EXPECT_EQ(windows.windowsAlive, 0) << "the window goes with the instance";
        record = nullptr;
    }

    WindowRecord windows;
    Vst3AudioData owner;
    std::unique_ptr<VST3Plugin> plugin = std::make_unique<VST3Plugin>(&owner);
    // Dangles once the plug-in is gone, so tests use it before TearDown.
    SizedView* view = nullptr; // owned by the plug-in
};

TEST_F(EditorSeam, OpensOneWindowAtTheViewsSizeAndShowsItAgainLater) {
    plugin->openEditor("Voice: VST3 Plugin - Fake", makeRecordingWindow);
    EXPECT_EQ(windows.titles, std::vector<std::string>{"Voice: VST3 Plugin - Fake"});
    EXPECT_EQ(windows.attachSizes, (std::vector<std::pair<int, int>>{{320, 240}}));
    EXPECT_TRUE(windows.visible);
    EXPECT_TRUE(plugin->isEditorVisible());

    plugin->hideEditor();
    EXPECT_FALSE(windows.visible);
    plugin->openEditor("another title", makeRecordingWindow);
    // The second title is never recorded, because the factory is not called while a window exists.
    EXPECT_EQ(windows.titles.size(), 1u) << "the existing window is shown again";
    EXPECT_TRUE(windows.visible);
    EXPECT_EQ(windows.windowsAlive, 1);
}

TEST_F(EditorSeam, AViewThatCannotTellItsSizeIsOffered800By600) {
    view->sizeKnown = false;
    plugin->openEditor("t", makeRecordingWindow);
    EXPECT_EQ(windows.attachSizes, (std::vector<std::pair<int, int>>{{800, 600}}));
}

TEST_F(EditorSeam, AFailedWindowIsDeletedAndTheNextOpenStartsOver) {
    struct Case {
        const char* what;
        PluginEditorWindowFactory factory;
        bool attachSucceeds;
    };
    // The two cases fail at different points: a refused attach leaves a finished window to delete,
    // while a null factory never makes one. Both must end with the same log line and no window.
    for (const Case& c :
         {Case{"refused attach", makeRecordingWindow, false}, Case{"no factory", nullptr, true}}) {
        SCOPED_TRACE(c.what);
        windows.attachSucceeds = c.attachSucceeds;
        // New in each round, so the message must come from this round's attempt.
        LogCapture log;
        plugin->openEditor("t", c.factory);
        EXPECT_TRUE(log.contains("[VST3 Plugin:] Failed to create editor window"));
        EXPECT_EQ(windows.windowsAlive, 0);
        EXPECT_FALSE(plugin->isEditorVisible());
    }
    windows.attachSucceeds = true;
    plugin->openEditor("t", makeRecordingWindow);
    EXPECT_EQ(windows.windowsAlive, 1);
    EXPECT_TRUE(plugin->isEditorVisible());
}

TEST_F(EditorSeam, AWindowClosedByTheUserIsForgottenWhenTheButtonLooks) {
    plugin->openEditor("t", makeRecordingWindow);
    // Stands in for the user's click: the flags change behind the plug-in's back, with no call to
    // hideEditor. The plug-in finds out in forgetEditorClosedByUser, so isEditorVisible stays true
    // until that is called.
    windows.closedByUser = true;
    windows.visible = false;
    EXPECT_TRUE(plugin->isEditorVisible()) << "still marked until the button looks";
    plugin->forgetEditorClosedByUser();
    EXPECT_FALSE(plugin->isEditorVisible());
}

} // namespace

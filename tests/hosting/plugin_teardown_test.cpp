// What VST3Plugin does to an editor view and window it holds: hiding from the filter's settings
// thread, and the teardown order.
#include "fake_plug_view.h"
#include "filter/vst3_audio_data.h"
#include "hosting/plugin_editor_window.h"
#include "hosting/vst3_plugin.h"
#include "plugin_test_peer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace {

// A view that records the calls the host makes on it.
class RecordingView : public FakePlugView {
  public:
    explicit RecordingView(std::vector<std::string>& calls) : calls(calls) {}
    tresult PLUGIN_API removed() override {
        calls.push_back("removed");
        return kResultOk;
    }
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override {
        calls.push_back(frame == nullptr ? "setFrame(null)" : "setFrame");
        return kResultOk;
    }

  private:
    void beforeDeletion() override { calls.push_back("released"); }
    std::vector<std::string>& calls;
};

// A shown window that records its deletion; hidden only when hide() is called.
class FakeWindow : public PluginEditorWindow {
  public:
    explicit FakeWindow(std::vector<std::string>& calls) : calls(calls) {}
    ~FakeWindow() override { calls.push_back("window deleted"); }
    bool attach(int, int) override { return true; }
    void showAndActivate() override { visible = true; }
    void hide() override { visible = false; }
    bool wasClosedByUser() const override { return false; }
    bool isVisible() const { return visible; }

  private:
    std::vector<std::string>& calls;
    bool visible = true;
};

class EditorTeardown : public ::testing::Test {
  protected:
    void SetUp() override {
        view = new RecordingView(calls);
        auto fake = std::make_unique<FakeWindow>(calls);
        window = fake.get();
        VST3PluginTestPeer::giveEditor(*plugin, view, std::move(fake));
    }

    std::vector<std::string> calls;
    Vst3AudioData owner;
    std::unique_ptr<VST3Plugin> plugin = std::make_unique<VST3Plugin>(&owner);
    RecordingView* view = nullptr;
    FakeWindow* window = nullptr; // owned by the plug-in
};

TEST_F(EditorTeardown, HidingFromTheSettingsThreadIsLeftToTheMainThread) {
    std::thread settings([&] { plugin->hideEditor(); });
    // The join can return only because hideEditor queues the work without waiting for it: the main
    // thread is blocked here and could not run it.
    settings.join();
    EXPECT_TRUE(window->isVisible()) << "no widget call off the main thread";
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(VST3PluginTestPeer::editorVisible(*plugin));
}

TEST_F(EditorTeardown, HidingOnTheMainThreadIsImmediate) {
    // No events are sent before the checks, so the hide has to happen inside the call.
    plugin->hideEditor();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(VST3PluginTestPeer::editorVisible(*plugin));
}

TEST_F(EditorTeardown, ViewIsDetachedBeforeTheWindowGoesAndReleasedLast) {
    plugin.reset();
    EXPECT_EQ(calls, (std::vector<std::string>{"removed", "setFrame(null)", "window deleted",
                                               "released"}));
}

TEST_F(EditorTeardown, QueuedHideDiesWithTheInstance) {
    std::thread settings([&] { plugin->hideEditor(); });
    settings.join();
    plugin.reset(); // the window goes with it; the queued hide must not run on it
    // A hide that had survived the instance would run here. Qt drops the events posted to an
    // object when that object is destroyed.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(calls.back(), "released");
}

} // namespace

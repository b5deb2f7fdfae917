// VST3Plugin::openEditor and the editor's part of the plug-in's teardown, with a recording view
// given to a bare instance.
#include "editor_test_support.h"
#include "filter/editor_title.h"
#include "filter/vst3_audio_data.h"
#include "log_capture.h"
#include "recording_view.h"

#include <tavlo/source.h>

#include <QPointer>

#include <memory>

using namespace Steinberg;

namespace {

// Follows the editor through opening, hiding, closing by the user and teardown, on a VST3Plugin
// that is never loaded but gets a RecordingView and a class name through the test peer. openEditor
// takes the size from the view, has makeEmbeddedEditorWindow supply the window and shows it; a
// failed attempt leaves no window behind. The tests check the window, the plug-in's visible mark
// and the calls the view recorded, since these can differ for a while.
class OpenEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        plugin.reset(new VST3Plugin(&owner));
        VST3PluginEditorTestPeer::giveView(*plugin, &view);
        VST3PluginEditorTestPeer::setClassName(*plugin, "Gate");
    }
    // Deletes the plug-in and its window while the view and the owner still exist. After a skipped
    // SetUp the pointer is null and the deleter is not called.
    void TearDown() override { plugin.reset(); }

    VST3EditorWindow* window() { return VST3PluginEditorTestPeer::window(*plugin); }

    // Declared before the plug-in, which borrows both.
    RecordingView view;
    Vst3AudioData owner;
    // The deleter is a plain function pointer, so it has to be supplied together with the null
    // start value.
    std::unique_ptr<VST3Plugin, void (*)(VST3Plugin*)> plugin{nullptr, deleteLaterNow};
};

TEST_F(OpenEditor, OpensAtTheViewsSizeWithTheFilterAndEffectInTheTitle) {
    tavlo_source_info type{};
    type.id = "editor_test_filter";
    type.type = TAVLO_SOURCE_TYPE_FILTER;
    type.create = [](tavlo_data_t*, tavlo_source_t*) -> void* { return new int(0); };
    type.destroy = [](void* data) { delete static_cast<int*>(data); };
    // Registers the type only when its id is unknown, so running the test again in the same
    // process does not register it twice.
    if (tavlo_find_source_info(type.id) == nullptr)
        tavlo_register_source(&type);
    owner.source = tavlo_source_create("editor_test_filter", "Voice", nullptr);
    ASSERT_NE(owner.source, nullptr);

    view.size = {420, 260};
    plugin->openEditor(editorTitle(&owner, plugin->name()), makeEmbeddedEditorWindow);
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(plugin->isEditorVisible());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->windowTitle(), "Voice: VST3 Plugin - Gate");
    EXPECT_EQ(view.constraintOffers.front(), (Size{420, 260}));
    EXPECT_EQ(window()->size(), QSize(420, 260));

    // The plug-in borrows owner, so it goes before the source that owner points to is released.
    plugin.reset();
    tavlo_source_release(owner.source);
}

TEST_F(OpenEditor, ViewThatCannotTellItsSizeIsOffered800By600) {
    view.sizeKnown = false;
    LogCapture log;
    plugin->openEditor(editorTitle(&owner, plugin->name()), makeEmbeddedEditorWindow);
    EXPECT_TRUE(log.contains(
        "[VST3 Plugin:] Failed to get size before attaching an IFrame. Not SDK compliant."));
    ASSERT_NE(window(), nullptr);
    // The fallback size takes the same route as a reported one: it is offered to the view's
    // constraint before the window opens with it.
    EXPECT_EQ(view.constraintOffers.front(), (Size{800, 600}));
    EXPECT_EQ(window()->size(), QSize(800, 600));
    EXPECT_EQ(window()->windowTitle(), ": VST3 Plugin - Gate") << "no source, no name";
}

// One way for openEditor to fail: a size that attach rejects, or a view that refuses to be
// attached.
struct FailedOpen {
    const char* what;
    Size size;
    tresult attachResult;
    const char* editorLine; // the editor's log line, "" when attach fails without one
};
void PrintTo(const FailedOpen& f, std::ostream* os) {
    *os << f.what;
}

class OpenEditorFailures : public OpenEditor, public ::testing::WithParamInterface<FailedOpen> {};

TEST_P(OpenEditorFailures, DeleteTheWindowAndStartOverOnTheNextOpen) {
    const FailedOpen& failure = GetParam();
    view.size = failure.size;
    view.attachResult = failure.attachResult;
    LogCapture log;
    plugin->openEditor(editorTitle(&owner, plugin->name()), makeEmbeddedEditorWindow);
    EXPECT_TRUE(log.contains("[VST3 Plugin:] Failed to create editor window"));
    // Compares presence with expectation in both directions, so a missing editor line fails the
    // test and so does an unexpected one.
    EXPECT_EQ(log.contains("[VST3 Editor:] "), *failure.editorLine != 0);
    EXPECT_TRUE(log.contains(failure.editorLine));
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(plugin->isEditorVisible());

    // The same plug-in now gets a usable size and a willing view. Success shows that the failed
    // attempt left nothing behind that blocks the next one.
    view.size = {300, 200};
    view.attachResult = kResultOk;
    plugin->openEditor(editorTitle(&owner, plugin->name()), makeEmbeddedEditorWindow);
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isAttached());
    EXPECT_TRUE(plugin->isEditorVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, OpenEditorFailures,
    ::testing::Values(FailedOpen{"ViewRefusesToAttach",
                                 {400, 300},
                                 kResultFalse,
                                 "[VST3 Editor:] Failed to attach the plug-in view"},
                      FailedOpen{"ViewReportsZeroWidth", {0, 300}, kResultOk, ""},
                      FailedOpen{"ViewReportsNegativeHeight", {400, -5}, kResultOk, ""}),
    [](const ::testing::TestParamInfo<FailedOpen>& paramInfo) { return std::string(paramInfo.param.what); });

TEST_F(OpenEditor, WindowClosedByTheUserIsForgottenAndShownAgain) {
    plugin->openEditor(editorTitle(&owner, plugin->name()), makeEmbeddedEditorWindow);
    VST3EditorWindow* first = window();
    ASSERT_NE(first, nullptr);
    first->close();
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(plugin->isEditorVisible()) << "still marked until the button looks";
    plugin->forgetEditorClosedByUser();
    EXPECT_FALSE(plugin->isEditorVisible());

    plugin->openEditor(editorTitle(&owner, plugin->name()), makeEmbeddedEditorWindow);
    // The same pointer and a single "attached" call show that closing only hid the window, so the
    // effect's view was never detached and rebuilt.
    EXPECT_EQ(window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(plugin->isEditorVisible());
    EXPECT_EQ(view.count("attached"), 1);
    // Shown again, the window is no longer one the user closed.
    plugin->forgetEditorClosedByUser();
    EXPECT_TRUE(plugin->isEditorVisible());
}

TEST_F(OpenEditor, HideEditorHidesAndClearsTheMark) {
    plugin->openEditor(editorTitle(&owner, plugin->name()), makeEmbeddedEditorWindow);
    ASSERT_NE(window(), nullptr);
    plugin->hideEditor();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(plugin->isEditorVisible());
    // Hiding by the program must not look like a close by the user, which is what
    // forgetEditorClosedByUser acts on.
    EXPECT_FALSE(window()->wasClosedByUser());
}

TEST_F(OpenEditor, TeardownHidesTheWindowThenDetachesTheView) {
    plugin->openEditor(editorTitle(&owner, plugin->name()), makeEmbeddedEditorWindow);
    // A QPointer turns null when the window is destroyed, so the test can ask about it after the
    // teardown without touching freed memory.
    QPointer<VST3EditorWindow> shown = window();
    ASSERT_TRUE(shown);
    bool hiddenWhenRemoved = false;
    // Sampled from inside removed(), because the window no longer exists once reset() returns. If
    // it were already deleted at that moment, the flag would stay false and the test would fail.
    view.duringRemoved = [&] { hiddenWhenRemoved = shown && !shown->isVisible(); };
    view.calls.clear();
    plugin.reset();
    EXPECT_TRUE(hiddenWhenRemoved);
    // The exact list fixes the order: the view is removed first and loses its frame second, with
    // no other recorded call in between.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"removed", "setFrame(null)"}));
    EXPECT_FALSE(shown) << "the window goes with the plug-in";
}

TEST_F(OpenEditor, NothingHappensWithoutAView) {
    // Takes back the view that SetUp gave, so openEditor has nothing to attach and must leave both
    // the window and the visible mark unset.
    VST3PluginEditorTestPeer::giveView(*plugin, nullptr);
    plugin->openEditor(editorTitle(&owner, plugin->name()), makeEmbeddedEditorWindow);
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(plugin->isEditorVisible());
}

} // namespace

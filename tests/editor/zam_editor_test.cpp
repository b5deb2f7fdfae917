// The real editors of installed zam effects (DPF-built, OpenGL drawn into an X11 child window)
// through VST3Plugin: open, look, close, open again, destroy with the plug-in.
#include "bundle_class_id.h"
#include "editor_test_support.h"
#include "filter/editor_title.h"
#include "filter/vst3_audio_data.h"
#include "gl_drivers.h"
#include "hosting/speaker_arrangement.h"
#include "hosting/vst3_host_app.h"
#include "sdk/orvane/class_id_text.h"

#include <public.sdk/source/vst/hosting/module.h>

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>

#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kZamFolder = "/usr/lib/vst3";

struct ZamEditor {
    const char* bundle;
    tavlo_speaker_layout layout; // one the effect accepts
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ZamEditor; without it a failing case would be printed as raw bytes.
void PrintTo(const ZamEditor& e, std::ostream* os) {
    *os << e.bundle;
}

// Distinct colours in the image, up to `enough`.
size_t distinctColours(const QImage& image, size_t enough) {
    // Samples every second pixel of every second row, and both loops stop once the set holds
    // `enough` colours, so the result never exceeds `enough`; a null image gives 0.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < enough; y += 2)
        for (int x = 0; x < image.width() && colours.size() < enough; x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

class ZamEditors : public ::testing::TestWithParam<ZamEditor> {
  protected:
    // A skip raised in SetUp also keeps the test body from running.
    void SetUp() override { SKIP_WITHOUT_X_SERVER(); }
};

TEST_P(ZamEditors, OpenDrawCloseReopenAndGoWithThePlugin) {
    const ZamEditor& effect = GetParam();
    const std::string path = kZamFolder + "/" + effect.bundle + ".vst3";
    if (access(path.c_str(), R_OK) != 0)
        GTEST_SKIP() << path << " is not installed";
    const std::string classId = audioClassId(path);
    ASSERT_FALSE(classId.empty());

    // Declared before the plug-in that is given its address, so it is destroyed after it, also
    // when an ASSERT returns early.
    Vst3AudioData owner;
    std::unique_ptr<VST3Plugin, void (*)(VST3Plugin*)> plugin(new VST3Plugin(&owner),
                                                              deleteLaterNow);
    // 480 frames at 48000 Hz make 10 ms blocks.
    ASSERT_TRUE(plugin->load(classId, path, 48000, 480, speakerArrangementFor(effect.layout)));
    plugin->createEditorView();
    ASSERT_NE(plugin->editorView(), nullptr);

    plugin->openEditor(editorTitle(&owner, plugin->name()), makeEmbeddedEditorWindow);
    // The QPointer turns null when the window is destroyed, which the check after the plug-in's
    // destruction relies on.
    QPointer<VST3EditorWindow> window = VST3PluginEditorTestPeer::window(*plugin);
    ASSERT_TRUE(window) << "attach failed";
    EXPECT_TRUE(window->isAttached());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(plugin->isEditorVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), std::string(": VST3 Plugin - ") + effect.bundle);
    // The effect drives its drawing through the run loop it got from the frame.
    EXPECT_GT(hostApp->runLoop().timerCount() + hostApp->runLoop().eventHandlerCount(), 0u);

    // The effect draws from run-loop callbacks, so events must be processed for a while before the
    // screenshot has content.
    pumpEvents(1500);
    pinLoadedGlDrivers();
    // Grabbed from the screen by window id, because rendering the widget through Qt would miss
    // what the effect draws into its own X11 child window.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    // The screenshot is in device pixels: a 400x300 window at ratio 2 gives 800x600.
    EXPECT_EQ(shot.size(), window->size() * window->QWidget::devicePixelRatio());
    const std::string file = ::testing::TempDir() + effect.bundle + "-editor.png";
    shot.save(QString::fromStdString(file));
    std::printf("editor screenshot: %s\n", file.c_str());
    // A window filled with one colour yields 1; passing takes at least 9, and counting ends at 16.
    EXPECT_GT(distinctColours(shot, 16), 8u) << "the editor drew nothing: " << file;

    // Closing only hides the window: the view stays attached, and reopening below must show the
    // same window object.
    window->close();
    pumpEvents(50);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->isAttached());
    plugin->forgetEditorClosedByUser();
    EXPECT_FALSE(plugin->isEditorVisible());
    plugin->openEditor(editorTitle(&owner, plugin->name()), makeEmbeddedEditorWindow);
    EXPECT_EQ(VST3PluginEditorTestPeer::window(*plugin), window.data());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(plugin->isEditorVisible());
    pumpEvents(300);

    plugin.reset();
    EXPECT_FALSE(window);
    // Detached, the effect gave its run-loop registrations back.
    EXPECT_EQ(hostApp->runLoop().timerCount() + hostApp->runLoop().eventHandlerCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Installed, ZamEditors,
                         ::testing::Values(ZamEditor{"ZamComp", TAVLO_SPEAKERS_MONO},
                                           ZamEditor{"ZaMaximX2", TAVLO_SPEAKERS_STEREO}),
                         [](const ::testing::TestParamInfo<ZamEditor>& paramInfo) {
                             // GoogleTest accepts only letters, digits and underscores here, so a
                             // bundle name with other characters would need converting.
                             return std::string(paramInfo.param.bundle);
                         });

} // namespace

// The editor on a screen scaled to 200 % (the test runs a second time with QT_SCALE_FACTOR=2,
// see CMakeLists.txt; at other ratios it skips). An effect's sizes are device pixels, the
// window's logical units: the window is the effect's size over the ratio, so the effect's
// picture fills it whole, instead of a 1x picture in one corner of a window twice its size.
// (Zam editors ignore a content scale given after attached(), and draw a garbled first 2x
// picture when it comes before, so the scale goes to the effect after attaching only.)
#include <QPushButton>
#include <QTest>

#include "gl_drivers.h"
#include "gui_test_support.h"
#include "temp_dir.h"

namespace {

TEST(ContentScale, ZamEditorFillsItsWindowOnAScaledScreen) {
    SKIP_WITHOUT_X_SERVER();
    if (qApp->devicePixelRatio() != 2.0)
        GTEST_SKIP() << "runs with QT_SCALE_FACTOR=2 only";
    TempDir dir;
    TestWindow window;
    HostWindow& w = *window;
    // Out of the editor's way: what shows through an unpainted part must be the bare screen.
    w.move(0, 300);
    w.addFileSources({writeToneFile(dir / "A.wav", 0.5)});
    ASSERT_TRUE(pumpUntil([&] { return w.sources().size() == 1; }));
    w.addFilter();
    ASSERT_TRUE(pumpUntil([&] {
        auto* list = sheetWidget<QComboBox>(w, "vst3_plugin");
        return list && list->isEnabled() && list->findText("ZamCompX2") >= 0;
    }));
    ASSERT_TRUE(chooseInSheet(w, "vst3_plugin", "ZamCompX2"));
    ASSERT_TRUE(pumpUntil([&] { return w.pendingTasks() == 0 && sheetShows(w, "vst3_open_gui"); }));
    QTest::mouseClick(sheetWidget<QPushButton>(w, "vst3_open_gui"), Qt::LeftButton);
    const QString title = "VST3 1: VST3 Plugin - ZamCompX2";
    ASSERT_TRUE(pumpUntil([&] { return windowTitled(title) != nullptr; }));
    QWidget* editor = windowTitled(title);
    // ZamCompX2 is 800 x 107 device pixels: 400 x 54 in Qt's units at 2x.
    EXPECT_EQ(editor->size(), QSize(400, 54));
    // The effect draws its meters along the right edge and its trim knob at the lower right:
    // that corner is drawn only when the picture fills the window.
    ASSERT_TRUE(pumpUntil([&] {
        const QImage picture = grabFromScreen(editor);
        const QImage lowerRight = picture.copy(picture.width() / 2, picture.height() / 2,
                                               picture.width() / 2, picture.height() / 2);
        return distinctColours(lowerRight) > 16;
    })) << "the lower right of the editor stayed plain";
    pinLoadedGlDrivers();
}

} // namespace

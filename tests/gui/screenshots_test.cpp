// Makes the README's pictures when ORVANE_SCREENSHOT_DIR names a folder (scripts/screenshots.sh
// sets it); skipped otherwise. The main window with a zam effect's property sheet while it
// plays, the effect's own editor and the effect picker, as the X server shows them.
#include <cstdlib>

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "gl_drivers.h"
#include "gui_test_support.h"
#include "temp_dir.h"

namespace {

// Copies the window's rectangle from the screen instead of having Qt render the widget, so
// anything lying over the window ends up in the picture too. x() and y() count a window manager's
// frame while width() and height() do not, so the crop fits only a window without one.
QImage grabFrame(QWidget* window) {
    return window->screen()
        ->grabWindow(0, window->x(), window->y(), window->width(), window->height())
        .toImage();
}

TEST(Screenshots, MainWindowWithZamSheetAndItsEditor) {
    const char* folder = std::getenv("ORVANE_SCREENSHOT_DIR");
    // An empty value counts as unset; otherwise the files would be written to "/", as
    // "/tavlo-gui-window.png".
    if (!folder || !*folder)
        GTEST_SKIP() << "ORVANE_SCREENSHOT_DIR is not set";
    SKIP_WITHOUT_X_SERVER();
    const std::string out = folder;
    TempDir dir;
    TestWindow window;
    HostWindow& w = *window;
    w.move(0, 0);
    w.resize(1040, 420);
    w.addFileSources(
        {writeToneFile(dir / "Vocals.wav", 4.0), writeToneFile(dir / "Kick.wav", 4.0)});
    ASSERT_TRUE(pumpUntil([&] { return w.sources().size() == 2; }));
    w.selectSource(0);
    w.addFilter();
    // The sheet and its list may not be there yet, so each pass looks the widget up again and
    // waits until the effect can be chosen.
    ASSERT_TRUE(pumpUntil([&] {
        auto* list = sheetWidget<QComboBox>(w, "vst3_plugin");
        return list && list->isEnabled() && list->findText("ZamCompX2") >= 0;
    }));
    ASSERT_TRUE(chooseInSheet(w, "vst3_plugin", "ZamCompX2"));
    ASSERT_TRUE(pumpUntil([&] { return w.pendingTasks() == 0 && sheetShows(w, "vst3_open_gui"); }));
    w.player()->setLoop(true);
    w.player()->play();
    pumpFor(1500); // the meters and the position move
    const QImage main = grabFrame(&w);
    // A blank window would save without error, so the colour count is what shows that something
    // was drawn.
    ASSERT_GT(distinctColours(main), 16);
    ASSERT_TRUE(main.save(QString::fromStdString(out + "/tavlo-gui-window.png")));

    QTest::mouseClick(sheetWidget<QPushButton>(w, "vst3_open_gui"), Qt::LeftButton);
    const QString title = "VST3 1: VST3 Plugin - ZamCompX2";
    ASSERT_TRUE(pumpUntil([&] { return windowTitled(title) != nullptr; }));
    QWidget* editor = windowTitled(title);
    // The editor window can exist before its first drawing, hence the polling; the GL drivers are
    // pinned only once it has drawn.
    ASSERT_TRUE(pumpUntil([&] { return distinctColours(grabFromScreen(editor)) > 16; }));
    pinLoadedGlDrivers();
    pumpFor(500);
    ASSERT_TRUE(grabFromScreen(editor).save(QString::fromStdString(out + "/tavlo-gui-editor.png")));
    w.player()->stop();
    // Closed before the picker's picture, which is cut from the screen and would show an
    // overlapping editor.
    editor->close();

    // The effect picker, searching as one types.
    QTest::mouseClick(w.findChild<QPushButton*>("addFilter"), Qt::LeftButton);
    QWidget* picker = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "effectPicker" && widget->isVisible())
                picker = widget;
        return picker != nullptr;
    }));
    picker->move(40, 40);
    QTest::keyClicks(picker->findChild<QLineEdit*>("effectSearch"), "zam");
    // Lets the narrowed list reach the screen before it is grabbed.
    pumpFor(500);
    ASSERT_TRUE(grabFrame(picker).save(QString::fromStdString(out + "/tavlo-gui-picker.png")));
    picker->close();
}

} // namespace

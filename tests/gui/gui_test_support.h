#pragma once
// Shared by the window tests: the runtime, event pumping, a window that shuts down cleanly at
// the end of a test, and looks at what the window shows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>

#include "app_runtime.h"
#include "gui/host_window.h"
#include "gui/property_sheet_view.h"

// Main thread. True when the test main started Xvfb and Qt runs on it.
bool guiTestsHaveXServer();
AppRuntime& guiTestRuntime();

#define SKIP_WITHOUT_X_SERVER()                                                                    \
    do {                                                                                           \
        if (!guiTestsHaveXServer())                                                                \
            GTEST_SKIP() << "Xvfb is not available";                                               \
    } while (false)

// Main thread: runs the event loop until done() holds or about timeoutMs passed; the result
// of done() at the end. A deadline only, so that a fault fails instead of hanging.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000);
// Main thread: runs the event loop for about ms milliseconds.
void pumpFor(int ms);

// A window on the test runtime; its destructor shuts it down and waits until every source,
// filter and effect is gone.
class TestWindow {
  public:
    explicit TestWindow(bool openEditor = false);
    ~TestWindow();
    HostWindow& operator*() { return *window_; }
    HostWindow* operator->() { return window_; }
    HostWindow* get() { return window_; }

  private:
    HostWindow* window_ = nullptr;
};

// Main thread: the sheet's widget for the property of that name, or null.
template <typename T> T* sheetWidget(HostWindow& window, const char* name) {
    return window.sheetView()->findChild<T*>(name);
}
// Main thread: true when the sheet shows the property's widget.
bool sheetShows(HostWindow& window, const char* name);
// Main thread: picks the item of the named list whose label is label, as a user would;
// false when the list or the item is not there.
bool chooseInSheet(HostWindow& window, const char* list, const std::string& label);
// Main thread: the visible top-level window with exactly this title, or null.
QWidget* windowTitled(const QString& title);
// Main thread: what the X server shows of the window (native children included).
QImage grabFromScreen(QWidget* window);
// Any thread: number of distinct colours in the image (1 for a blank one).
int distinctColours(const QImage& image);
// Main thread: a new stereo WAV file with a 440 Hz tone of the given length, plus a constant
// offset.
std::string writeToneFile(const std::string& path, double seconds, float offset = 0.0f);
// Main thread: the filter's setting, read on the settings thread.
std::string filterSetting(tavlo_source_t* filter, const char* key);

/*
 * Drives a real window from test code that never enters Qt's event loop. Waiting is done by
 * pumping events in short rounds until a condition holds or time runs out, and the window's
 * teardown relies on the same pumping. The other helpers find widgets by object name, act on them
 * or read back pixels and settings, so a test usually alternates an action with a pumped wait.
 */
#include "gui_test_support.h"

#include <cmath>
#include <set>

#include <QCoreApplication>
#include <QScreen>

#include <tavlo/frontend-api.h>

#include "gui/property_sheet_view.h"
#include "planar_audio.h"
#include "settings_worker.h"
#include "wav_file.h"

namespace {
// One round of what the application's event loop does, deferred deletions included (the
// tests run no exec(), and Qt leaves those to a running loop).
void pumpOnce() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The deadline is checked only between rounds, so a slow event handler can overrun it.
        if (timer.elapsed() > timeoutMs)
            return done();
        pumpOnce();
    }
    return true;
}

void pumpFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    do {
        pumpOnce();
    } while (timer.elapsed() < ms);
}

TestWindow::TestWindow(bool openEditor) {
    HostWindowOptions options;
    options.silentOutput = true;
    options.openEditor = openEditor;
    window_ = new HostWindow(guiTestRuntime().settings(), options);
    tavlo_frontend_set_main_window(window_);
    window_->show();
}

TestWindow::~TestWindow() {
    bool gone = false;
    window_->shutdown([&gone] { gone = true; });
    EXPECT_TRUE(pumpUntil([&] { return gone; })) << "the shutdown did not finish";
    // Handling one deferred deletion can post further events or deletions, hence several rounds
    // before the window itself goes.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    tavlo_frontend_set_main_window(nullptr);
    delete window_;
}

bool sheetShows(HostWindow& window, const char* name) {
    QWidget* widget = sheetWidget<QWidget>(window, name);
    return widget && widget->isVisible();
}

bool chooseInSheet(HostWindow& window, const char* list, const std::string& label) {
    auto* combo = sheetWidget<QComboBox>(window, list);
    if (!combo)
        return false;
    const int index = combo->findText(QString::fromStdString(label));
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted by
    // hand for slots connected to it.
    emit combo->activated(index);
    return true;
}

QWidget* windowTitled(const QString& title) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == title)
            return widget;
    return nullptr;
}

QImage grabFromScreen(QWidget* window) {
    QScreen* screen = window->screen();
    return screen->grabWindow(window->winId()).toImage();
}

// Samples every second pixel in both directions, so a 100 x 100 image is judged by 2500 pixels and
// the count is a lower bound.
int distinctColours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

std::string writeToneFile(const std::string& path, double seconds, float offset) {
    PlanarAudio tone;
    tone.sampleRate = 48000;
    // A fraction of a frame is cut off; 0.5 s gives 24000 frames. With an offset of 0.25 the
    // samples run from -0.25 to 0.75.
    const size_t frames = size_t(seconds * tone.sampleRate);
    tone.channels.assign(2, std::vector<float>(frames));
    for (size_t f = 0; f < frames; ++f)
        tone.channels[0][f] = tone.channels[1][f] =
            offset + 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(f) / tone.sampleRate));
    std::string error;
    EXPECT_TRUE(writeFloatWav(path, tone, error)) << error;
    return path;
}

std::string filterSetting(tavlo_source_t* filter, const char* key) {
    return guiTestRuntime().settings().run([filter, key] {
        DataRef settings(tavlo_source_get_settings(filter));
        // The text is copied into a std::string while settings still holds the data.
        return std::string(tavlo_data_get_string(settings.get(), key));
    });
}

#pragma once
// Shared by the editor tests: the X server check, event pumping, and a look inside VST3Plugin.
#include "editor/vst3_editor_window.h"
#include "filter/embedded_editor_window.h"
#include "hosting/vst3_plugin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <string>

// Main thread. True when the test main started Xvfb and Qt runs on it.
bool editorTestsHaveXServer();

#define SKIP_WITHOUT_X_SERVER()                                                                    \
    do {                                                                                           \
        if (!editorTestsHaveXServer())                                                             \
            GTEST_SKIP() << "Xvfb is not available";                                               \
    } while (false)

// Main thread. Runs the Qt event loop for about `ms` milliseconds (X events, effect timers).
inline void pumpEvents(int ms) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (timer.elapsed() < ms);
}

// Main thread. Destroys a plug-in the way the filter does: deferred deletion on the main thread.
inline void deleteLaterNow(VST3Plugin* plugin) {
    plugin->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class VST3PluginEditorTestPeer {
  public:
    // Gives a bare (not loaded) instance an editor view, as createEditorView would.
    static void giveView(VST3Plugin& plugin, Steinberg::IPlugView* view) {
        plugin.ownedEditorView = view;
    }
    static void setClassName(VST3Plugin& plugin, const std::string& name) {
        plugin.className = name;
    }
    static VST3EditorWindow* window(VST3Plugin& plugin) {
        auto* embedded = dynamic_cast<EmbeddedEditorWindow*>(plugin.editorWindow.get());
        return embedded != nullptr ? embedded->widget() : nullptr;
    }
};

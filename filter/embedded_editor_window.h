#pragma once
// The seam between the hosting core and the editor window: puts the effect's view, which the
// core hands out, into editor/'s top-level window. Neither hosting/ nor editor/ knows the
// other; the filter passes makeEmbeddedEditorWindow to VST3Plugin::openEditor.
#include "editor/vst3_editor_window.h"
#include "editor/vst3_generic_editor.h"
#include "hosting/plugin_editor_window.h"

#include <QPointer>

#include <memory>
#include <string>

class VST3Plugin;

class EmbeddedEditorWindow : public PluginEditorWindow {
  public:
    // Main thread. Creates the editor window for the borrowed view.
    EmbeddedEditorWindow(Steinberg::IPlugView* view, const std::string& title,
                         Steinberg::Linux::IRunLoop* runLoop);
    // Main thread. Takes over a window made elsewhere (tests hand one in).
    explicit EmbeddedEditorWindow(VST3EditorWindow* window) : window(window) {}

    bool attach(int width, int height) override { return window->attach(width, height); }
    void showAndActivate() override { window->showAndActivate(); }
    void hide() override { window->hide(); }
    bool wasClosedByUser() const override { return window->wasClosedByUser(); }

    // Main thread. The window itself.
    VST3EditorWindow* widget() const { return window.get(); }

  private:
    // The top-level window (owned; it has no Qt parent).
    std::unique_ptr<VST3EditorWindow> window;
};

// The host's generic parameter window (editor/vst3_generic_editor.h) as the instance's host
// editor (VST3Plugin::setHostEditor). The window may sit over the host's main window and go
// with it; the wrapper then holds nothing and deletes nothing.
class HostedGenericEditor : public PluginEditorWindow {
  public:
    // Main thread. Takes over window.
    explicit HostedGenericEditor(VST3GenericEditor* window) : window(window) {}
    ~HostedGenericEditor() override { delete window.data(); }
    HostedGenericEditor(const HostedGenericEditor&) = delete;
    HostedGenericEditor& operator=(const HostedGenericEditor&) = delete;

    bool attach(int, int) override { return window != nullptr; }
    void showAndActivate() override;
    void hide() override {
        if (window != nullptr)
            window->hide();
    }
    bool wasClosedByUser() const override { return false; }

    // Main thread. The window, or null once it has gone.
    VST3GenericEditor* widget() const { return window.data(); }

  private:
    QPointer<VST3GenericEditor> window;
};

// Main thread. The instance's generic parameter window, or null.
VST3GenericEditor* genericEditorOf(const VST3Plugin& plugin);

// Main thread. A PluginEditorWindowFactory: editor/'s window for the view.
std::unique_ptr<PluginEditorWindow> makeEmbeddedEditorWindow(Steinberg::IPlugView* view,
                                                             const std::string& title,
                                                             Steinberg::Linux::IRunLoop* runLoop);

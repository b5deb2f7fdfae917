// The effect's view in editor/'s window, for the hosting core's openEditor.
#include "filter/embedded_editor_window.h"

#include "hosting/vst3_plugin.h"

EmbeddedEditorWindow::EmbeddedEditorWindow(Steinberg::IPlugView* view, const std::string& title,
                                           Steinberg::Linux::IRunLoop* runLoop)
    : window(std::make_unique<VST3EditorWindow>(view, title, runLoop)) {}

void HostedGenericEditor::showAndActivate() {
    // The QPointer turns null when Qt deletes the window along with its parent.
    if (window == nullptr)
        return;
    // The window's timer skips refreshes while it is hidden, so the values are brought up to date
    // before it appears.
    window->refresh();
    window->show();
    window->raise();
    window->activateWindow();
}

VST3GenericEditor* genericEditorOf(const VST3Plugin& plugin) {
    // The cast gives null both for no host editor and for one of another kind; widget() can also
    // be null.
    auto* hosted = dynamic_cast<HostedGenericEditor*>(plugin.hostEditor());
    return hosted != nullptr ? hosted->widget() : nullptr;
}

std::unique_ptr<PluginEditorWindow> makeEmbeddedEditorWindow(Steinberg::IPlugView* view,
                                                             const std::string& title,
                                                             Steinberg::Linux::IRunLoop* runLoop) {
    return std::make_unique<EmbeddedEditorWindow>(view, title, runLoop);
}

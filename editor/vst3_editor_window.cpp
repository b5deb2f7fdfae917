#include "editor/vst3_editor_window.h"

VST3EditorWindow::VST3EditorWindow(Steinberg::IPlugView* view, const std::string& title)
    : QWidget(nullptr), view(view) {
    setWindowTitle(QString::fromStdString(title));
}

VST3EditorWindow::~VST3EditorWindow() = default;

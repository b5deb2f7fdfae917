#pragma once
// The top-level window that will embed an effect's editor view. For now it only holds the
// view it was made for; embedding, sizing and scaling come with the editor itself.
#include <QWidget>

#include <string>

namespace Steinberg {
class IPlugView;
}

class VST3EditorWindow : public QWidget {
  public:
    // Qt main thread. The view is borrowed: VST3Plugin owns it and releases it after the
    // window is gone.
    VST3EditorWindow(Steinberg::IPlugView* view, const std::string& title);
    // Qt main thread. Touches neither the view nor the effect.
    ~VST3EditorWindow() override;

    // Qt main thread.
    Steinberg::IPlugView* pluginView() const { return view; }

  private:
    Steinberg::IPlugView* view = nullptr;
};

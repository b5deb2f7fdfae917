#pragma once
// The window an effect's editor view is shown in, as the hosting core sees it. The core owns
// the view and the window and decides when each is created, shown, hidden and torn down; the
// window itself is made above the core (filter/embedded_editor_window.h puts the view into
// editor/'s window), so that the core builds and runs without a widget toolkit.
#include <pluginterfaces/gui/iplugview.h>

#include <memory>
#include <string>

namespace Steinberg::Linux {
class IRunLoop;
}

class PluginEditorWindow {
  public:
    // Main thread. Calls nothing on the view: VST3Plugin detaches it (removed,
    // setFrame(nullptr)) before it deletes the window.
    virtual ~PluginEditorWindow() = default;

    // Main thread. Sizes the window and attaches the view into it; false, with nothing
    // attached, when the size is 0 or less or the effect refuses to attach.
    virtual bool attach(int width, int height) = 0;
    // Main thread. Shows, raises and activates an attached window.
    virtual void showAndActivate() = 0;
    // Main thread.
    virtual void hide() = 0;
    // Main thread. Set by the window's close button, cleared when it is shown again.
    virtual bool wasClosedByUser() const = 0;
};

// Main thread. Makes the window for `view` (borrowed; the window must not outlive it), titled
// `title`; runLoop is the host context's run loop for the effect (may be null).
using PluginEditorWindowFactory = std::unique_ptr<PluginEditorWindow> (*)(
    Steinberg::IPlugView* view, const std::string& title, Steinberg::Linux::IRunLoop* runLoop);

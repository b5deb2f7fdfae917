#pragma once
// The host's IPlugFrame for one editor window: the effect asks it to resize the window, and on
// Linux asks it for the host's run loop.
#include "editor/vst3_editor_window.h"

class VST3EditorWindow::PlugFrameImpl : public Steinberg::IPlugFrame {
  public:
    // Main thread (VST3EditorWindow::attach).
    explicit PlugFrameImpl(VST3EditorWindow* ownerWindow) : ownerWindow(ownerWindow) {}
    virtual ~PlugFrameImpl() = default;

    PlugFrameImpl(const PlugFrameImpl&) = delete;
    PlugFrameImpl& operator=(const PlugFrameImpl&) = delete;

    // Main thread (effect calls). Answers FUnknown and IPlugFrame with the frame itself, and
    // Linux::IRunLoop with the host context's run loop: effects built with DPF (all the zam
    // effects among them) ask the frame, not the host context, for the run loop and refuse to
    // attach without one. No reference is counted.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // Any thread. The window owns and deletes the frame; the effect never governs its life.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // Main thread (effect calls). A size request: kInvalidArgument for a foreign view, a null
    // or malformed rectangle (width or height 0 or less); kResultFalse while another request
    // is being carried out; kResultOk otherwise, the window then having the requested size.
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                             Steinberg::ViewRect* newSize) override;

  private:
    VST3EditorWindow* ownerWindow = nullptr;
};

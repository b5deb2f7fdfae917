// The editor window's IPlugFrame.
#include "editor/vst3_plug_frame.h"

#include "editor/view_size.h"
#include "threads/thread_role.h"

using namespace Steinberg;

tresult PLUGIN_API VST3EditorWindow::PlugFrameImpl::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IPlugFrame::iid)) {
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid) && ownerWindow != nullptr &&
        ownerWindow->runLoop != nullptr) {
        *obj = ownerWindow->runLoop;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API VST3EditorWindow::PlugFrameImpl::resizeView(IPlugView* view, ViewRect* newSize) {
    ORVANE_CHECK_THREAD(main);
    if (ownerWindow == nullptr || view == nullptr || newSize == nullptr ||
        view != ownerWindow->view)
        return kInvalidArgument;
    int width = 0;
    int height = 0;
    if (!orvane::viewRectSize(*newSize, width, height))
        return kInvalidArgument;
    return ownerWindow->resizeFromPlugin(width, height);
}

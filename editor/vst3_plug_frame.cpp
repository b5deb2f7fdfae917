// The editor window's IPlugFrame.
#include "editor/vst3_plug_frame.h"

#include <public.sdk/source/vst/utility/query_interface.h>

#include "editor/view_size.h"
#include "threads/thread_role.h"

using namespace Steinberg;

tresult PLUGIN_API VST3EditorWindow::PlugFrameImpl::queryInterface(const TUID iid, void** obj) {
    // One pointer answers for both FUnknown and IPlugFrame, so the effect sees the same object
    // through either.
    auto* frame = static_cast<IPlugFrame*>(this);
    Linux::IRunLoop* ownerRunLoop = ownerWindow != nullptr ? ownerWindow->runLoop : nullptr;
    return answerQueryInterface(
        iid, obj,
        {{FUnknown::iid, frame}, {IPlugFrame::iid, frame}, {Linux::IRunLoop::iid, ownerRunLoop}});
}

tresult PLUGIN_API VST3EditorWindow::PlugFrameImpl::resizeView(IPlugView* requester,
                                                               ViewRect* newSize) {
    ORVANE_CHECK_THREAD(main);
    // The owner is tested first because the last test reads its view. Comparing pointers ties a
    // request to the one view this window was built for.
    if (ownerWindow == nullptr || requester == nullptr || newSize == nullptr ||
        requester != ownerWindow->view)
        return kInvalidArgument;
    int width = 0;
    int height = 0;
    // Only width and height go on to the window; the rectangle's position is dropped.
    if (!orvane::viewRectSize(*newSize, width, height))
        return kInvalidArgument;
    return ownerWindow->resizeFromPlugin(width, height);
}

// VST3Plugin: opening the editor window.
#include "hosting/vst3_host_app.h"
#include "hosting/vst3_plugin.h"
#include "threads/thread_role.h"

#include <tavlo/base.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

using namespace Steinberg;

// Shows the effect's editor in a window that is built once and then reused. The view's size is
// read first, makeWindow builds the window around the view, and attach joins the two. editorWindow
// outlives the call only when attach succeeded, and editorVisible is set only after showing.
void VST3Plugin::openEditor(const std::string& title, PluginEditorWindowFactory makeWindow) {
    ORVANE_CHECK_THREAD(main);
    IPlugView* view = ownedEditorView.get();
    if (view == nullptr)
        return;
    if (editorWindow != nullptr) {
        editorWindow->showAndActivate();
        editorVisible = true;
        return;
    }

    int width = 800;
    int height = 600;
    ViewRect size;
    if (view->getSize(&size) != kResultOk) {
        tavlo_log(TAVLO_LOG_INFO,
                  "[VST3 Plugin:] Failed to get size before attaching an IFrame. Not SDK "
                  "compliant.");
    } else {
        // The effect's numbers: differences taken without int32 overflow. A size of 0 or less
        // makes attach fail below.
        width = int(std::clamp<int64_t>(int64_t(size.right) - size.left, INT_MIN, INT_MAX));
        // With top at -2000000000 and bottom at 2000000000 the 64-bit difference is 4000000000,
        // which the clamp cuts to INT_MAX.
        height = int(std::clamp<int64_t>(int64_t(size.bottom) - size.top, INT_MIN, INT_MAX));
    }

    Linux::IRunLoop* runLoop = hostContext != nullptr ? &hostContext->runLoop() : nullptr;
    if (makeWindow != nullptr)
        editorWindow = makeWindow(view, title, runLoop);
    if (editorWindow != nullptr && editorWindow->attach(width, height)) {
        editorWindow->showAndActivate();
        editorVisible = true;
        return;
    }
    tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] Failed to create editor window");
    // A window kept here would take the early return next time and be shown without its view
    // attached.
    editorWindow.reset();
}

// Only the mark changes: the window stays owned, so openEditor shows the same one again.
void VST3Plugin::forgetEditorClosedByUser() {
    ORVANE_CHECK_THREAD(main);
    if (editorWindow != nullptr && editorWindow->wasClosedByUser() && editorVisible)
        editorVisible = false;
}

// The generic parameter window of a filter's effect (editor/vst3_generic_editor.h): opened
// from the sheet, for an effect without an editor of its own by its editor button, for any
// effect by "Open generic interface"; hidden with the effect's editor and deleted with the
// effect (VST3Plugin::setHostEditor).
#include "editor/vst3_generic_editor.h"
#include "filter/editor_title.h"
#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "hosting/vst3_plugin.h"
#include "threads/thread_role.h"

void toggleGenericEditor(Vst3AudioData* d, const std::shared_ptr<VST3Plugin>& plugin) {
    ORVANE_CHECK_THREAD(main);
    if (!plugin || !plugin->editController())
        return;
    // The effect owns the window: it goes with the effect, before the controller it calls.
    auto* window = dynamic_cast<VST3GenericEditor*>(plugin->hostEditor());
    if (window != nullptr && window->isVisible()) {
        window->hide();
        return;
    }
    if (window == nullptr) {
        window = new VST3GenericEditor(plugin->editController(), plugin->editHandler(),
                                       editorTitle(d, plugin->name()));
        plugin->setHostEditor(window);
    }
    window->refresh();
    window->show();
    window->raise();
    window->activateWindow();
}

// The generic parameter window of a filter's effect (editor/vst3_generic_editor.h): opened
// from the sheet, for an effect without an editor of its own by its editor button, for any
// effect by "Open generic interface"; hidden with the effect's editor and deleted with the
// effect (VST3Plugin::setHostEditor).
#include "filter/editor_title.h"
#include "filter/embedded_editor_window.h"
#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "hosting/vst3_plugin.h"
#include "threads/thread_role.h"

void toggleGenericEditor(Vst3AudioData* d, const std::shared_ptr<VST3Plugin>& plugin) {
    ORVANE_CHECK_THREAD(main);
    if (!plugin || !plugin->editController())
        return;
    // The effect owns the window: it goes with the effect, before the controller it calls.
    VST3GenericEditor* window = genericEditorOf(*plugin);
    if (window != nullptr && window->isVisible()) {
        window->hide();
        return;
    }
    if (window == nullptr)
        plugin->setHostEditor(std::make_unique<HostedGenericEditor>(new VST3GenericEditor(
            plugin->editController(), plugin->editHandler(), editorTitle(d, plugin->name()))));
    plugin->hostEditor()->showAndActivate();
}

// VST3Plugin: construction, teardown, processing switches and the editor view.
#include "hosting/vst3_plugin.h"

#include "hosting/output_change_drain.h"
#include "hosting/sanitizer_handover.h"
#include "hosting/tavlo_plug_provider.h"
#include "hosting/vst3_component_holder.h"
#include "hosting/vst3_host_app.h"
#include "threads/thread_role.h"

#include <public.sdk/source/vst/hosting/module.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

using namespace Steinberg;
using namespace Steinberg::Vst;

VST3Plugin::VST3Plugin(Vst3AudioData* owner)
    : owner(owner), hostContext(hostApp.get()),
      componentHandler(std::make_unique<VST3ComponentHolder>(this)) {}

VST3Plugin::~VST3Plugin() {
    ORVANE_HANDOVER_ACQUIRE(this); // released by the thread that dropped the last reference
    if (inOutputChangeDrain)
        OutputChangeDrain::remove(this);
    // The order matters: processing off and the component inactive before the editor goes;
    // the view released before the provider terminates the controller that made it; the
    // provider (component and controller) gone before the module unloads their code. Only the
    // steps the state still asks for are taken.
    deactivate();
    // The host's own editor calls into the controller: gone before it.
    hostEditorWindow.reset();
    if (editorWindow != nullptr) {
        if (ownedEditorView) {
            editorWindow->hide();
            editorVisible = false;
            ownedEditorView->removed();
            ownedEditorView->setFrame(nullptr);
        } else {
            editorVisible = false;
        }
        editorWindow.reset();
    }
    ownedEditorView = nullptr;
    processData.unprepare();
    processor = nullptr;
    component = nullptr;
    controller = nullptr;
    plugProvider = nullptr;
    module.reset();
    componentHandler.reset();
}

void VST3Plugin::hideEditor() {
    // The filter drops an effect on its settings thread, but widgets may only be touched on the
    // Main thread: there the hide is queued to this object's (main) thread. A deletion queued
    // after it runs after it, and a queued hide dies with the object.
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            this, [this]() { hideEditor(); }, Qt::QueuedConnection);
        return;
    }
    if (editorWindow != nullptr && ownedEditorView)
        editorWindow->hide();
    editorVisible = false;
    if (hostEditorWindow != nullptr)
        hostEditorWindow->hide();
}

void VST3Plugin::setHostEditor(std::unique_ptr<PluginEditorWindow> window) {
    ORVANE_CHECK_THREAD(main);
    hostEditorWindow = std::move(window);
}

void VST3Plugin::createEditorView() {
    ORVANE_CHECK_THREAD_EITHER(settings, main);
    if (controller == nullptr)
        return;
    IPtr<IPlugView> view = owned(controller->createView(ViewType::kEditor));
    if (!view)
        view = owned(controller->createView(nullptr));
    if (!view) {
        // Some effects implement the view on the controller object itself.
        IPlugView* self = nullptr;
        if (controller->queryInterface(IPlugView::iid, reinterpret_cast<void**>(&self)) !=
                kResultOk ||
            self == nullptr)
            return;
        view = owned(self);
    }
    ownedEditorView = view;
}

float** VST3Plugin::busChannels(const AudioBusBuffers* buses, int32_t busCount, int32_t bus) {
    if (buses == nullptr || bus < 0 || bus >= busCount)
        return nullptr;
    return buses[bus].channelBuffers32;
}

float** VST3Plugin::mainInputChannels() {
    return busChannels(processData.inputs, processData.numInputs, mainInputBus);
}

float** VST3Plugin::sidechainInputChannels() {
    // Without a side-chain, sidechainBus still reads 0 and would name the main input.
    if (sidechainChannels == 0)
        return nullptr;
    return busChannels(processData.inputs, processData.numInputs, sidechainBus);
}

float** VST3Plugin::mainOutputChannels() {
    return busChannels(processData.outputs, processData.numOutputs, mainOutputBus);
}

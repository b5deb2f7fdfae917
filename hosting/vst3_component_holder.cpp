#include "hosting/vst3_component_holder.h"

#include "filter/vst3_audio_data.h"
#include "hosting/vst3_plugin.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/vst/hosting/parameterchanges.h>
#include <tavlo/base.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

VST3ComponentHolder::VST3ComponentHolder(VST3Plugin* plugin) : plugin(plugin) {}

VST3ComponentHolder::~VST3ComponentHolder() = default;

void VST3ComponentHolder::bindInboundTransfer(ParameterChangeTransfer* transfer) {
    inTransfer = transfer;
}

tresult PLUGIN_API VST3ComponentHolder::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IComponentHandler::iid)) {
        *obj = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IUnitHandler::iid)) {
        *obj = static_cast<IUnitHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API VST3ComponentHolder::beginEdit(ParamID) {
    return kResultOk;
}

tresult PLUGIN_API VST3ComponentHolder::performEdit(ParamID id, ParamValue valueNormalized) {
    queueChange(id, valueNormalized);
    return kResultOk;
}

tresult PLUGIN_API VST3ComponentHolder::endEdit(ParamID) {
    return kResultOk;
}

tresult PLUGIN_API VST3ComponentHolder::restartComponent(int32 flags) {
    if (plugin == nullptr)
        return kInvalidArgument;
    if (flags & kLatencyChanged) {
        restartForLatencyChange();
        if (!(flags & kParamValuesChanged))
            return kResultOk;
    } else if (!(flags & kParamValuesChanged)) {
        // Reloads, I/O changes, title changes... are not supported on their own.
        return kNotImplemented;
    }
    queueCurrentParameterValues();
    return kResultOk;
}

void VST3ComponentHolder::restartForLatencyChange() {
    // The filter passes audio through untouched while the component restarts. Bus
    // arrangements, process setup and buffers stay as they are; the latency is only logged.
    // Linked instances restart with the leading one, so all of them keep the same latency.
    if (plugin->owner != nullptr)
        plugin->owner->suspended.store(true);
    uint32 latency = 0;
    for (int32 i = plugin->instanceCount() - 1; i >= 0; --i) {
        VST3Plugin& instance = plugin->instance(i);
        if (instance.processor != nullptr)
            instance.processor->setProcessing(false);
        if (instance.component != nullptr) {
            instance.component->setActive(false);
            instance.component->setActive(true);
        }
        if (instance.processor != nullptr) {
            instance.processor->setProcessing(true);
            latency = instance.processor->getLatencySamples();
        }
    }
    tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] Latency of the plugin is %u samples", latency);
    if (plugin->owner != nullptr)
        plugin->owner->suspended.store(false);
}

void VST3ComponentHolder::queueCurrentParameterValues() {
    IEditController* controller = plugin->controller;
    if (controller == nullptr)
        return;
    const int32 count = controller->getParameterCount();
    for (int32 index = 0; index < count; ++index) {
        ParameterInfo info{};
        if (controller->getParameterInfo(index, info) != kResultOk)
            continue;
        queueChange(info.id, controller->getParamNormalized(info.id));
    }
}

void VST3ComponentHolder::queueChange(ParamID id, ParamValue value) {
    // Every edit goes to the start of the next block; a ring without storage drops it. The
    // instances linked to this one run the same settings, so the edit reaches them too.
    if (inTransfer != nullptr)
        inTransfer->addChange(id, value, 0);
    if (plugin == nullptr)
        return;
    for (const std::unique_ptr<VST3Plugin>& follower : plugin->linkedInstances)
        follower->inTransfer.addChange(id, value, 0);
}

tresult PLUGIN_API VST3ComponentHolder::notifyUnitSelection(UnitID) {
    return kResultOk;
}

tresult PLUGIN_API VST3ComponentHolder::notifyProgramListChange(ProgramListID, int32) {
    return kResultOk;
}

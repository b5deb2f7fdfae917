#include "hosting/vst3_component_holder.h"

#include <public.sdk/source/vst/utility/query_interface.h>

#include "hosting/vst3_plugin.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

VST3ComponentHolder::VST3ComponentHolder(VST3Plugin* plugin) : plugin(plugin) {}

VST3ComponentHolder::~VST3ComponentHolder() = default;

tresult PLUGIN_API VST3ComponentHolder::queryInterface(const TUID iid, void** obj) {
    auto* handler = static_cast<IComponentHandler*>(this);
    return answerQueryInterface(iid, obj,
                                {{FUnknown::iid, handler},
                                 {IComponentHandler::iid, handler},
                                 {IUnitHandler::iid, static_cast<IUnitHandler*>(this)}});
}

tresult PLUGIN_API VST3ComponentHolder::beginEdit(ParamID) {
    return kResultOk;
}

tresult PLUGIN_API VST3ComponentHolder::performEdit(ParamID id, ParamValue valueNormalized) {
    // Without a plug-in (never in use) the edit has nowhere to go.
    if (plugin == nullptr)
        return kResultOk;
    // The instances linked to this one run the same settings, so the edit reaches them too.
    plugin->queueParameterValue(id, valueNormalized);
    return kResultOk;
}

tresult PLUGIN_API VST3ComponentHolder::endEdit(ParamID) {
    return kResultOk;
}

tresult PLUGIN_API VST3ComponentHolder::restartComponent(int32 flags) {
    if (plugin == nullptr)
        return kInvalidArgument;
    // Reloads, I/O changes, title changes... are not supported on their own.
    if (!(flags & (kLatencyChanged | kParamValuesChanged)))
        return kNotImplemented;
    // The effect may call from any thread, even from inside one of our calls into it: the work
    // runs later on the main thread, where the lifecycle calls and the controller belong. A
    // linked instance's request restarts the whole linked set.
    plugin->leadingInstance().queueRestart(flags & (kLatencyChanged | kParamValuesChanged));
    return kResultOk;
}

tresult PLUGIN_API VST3ComponentHolder::notifyUnitSelection(UnitID) {
    return kResultOk;
}

tresult PLUGIN_API VST3ComponentHolder::notifyProgramListChange(ProgramListID, int32) {
    return kResultOk;
}

// Parameter edits and the latency query the application makes through the filter's query.
#include "hosting/vst3_component_holder.h"
#include "hosting/vst3_plugin.h"
#include "threads/thread_role.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <public.sdk/source/vst/hosting/module.h>

using namespace Steinberg;

int32_t VST3Plugin::latencySamples() const {
    ORVANE_CHECK_THREAD(main);
    return processor ? int32_t(processor->getLatencySamples()) : 0;
}

Vst::IComponentHandler* VST3Plugin::editHandler() const {
    return componentHandler.get();
}

bool VST3Plugin::editParameter(Vst::ParamID id, Vst::ParamValue normalized) {
    ORVANE_CHECK_THREAD(main);
    if (!controller || !componentHandler)
        return false;
    if (controller->setParamNormalized(id, normalized) != kResultOk)
        return false;
    // What an editor does on a click: the handler queues the value for the processor.
    componentHandler->beginEdit(id);
    const bool sent = componentHandler->performEdit(id, normalized) == kResultOk;
    componentHandler->endEdit(id);
    return sent;
}

bool VST3Plugin::describeClass(std::string& vendor, std::string& subCategories) const {
    ORVANE_CHECK_THREAD(main);
    if (!module)
        return false;
    try {
        for (const VST3::Hosting::ClassInfo& info : module->getFactory().classInfos()) {
            if (info.category() == kVstAudioEffectClass && info.name() == className) {
                vendor = info.vendor();
                subCategories = info.subCategoriesString();
                return true;
            }
        }
    } catch (...) {
        // The factory's own code threw; the description is simply unknown.
    }
    return false;
}

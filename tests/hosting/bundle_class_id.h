#pragma once
// The class id text of a bundle's first audio class, read from its factory (tests and
// benchmarks that load installed effects by bundle path). "" when there is none.
#include <string>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <public.sdk/source/vst/hosting/module.h>

#include "sdk/orvane/class_id_text.h"

inline std::string audioClassId(const std::string& bundlePath) {
    std::string error;
    auto module = VST3::Hosting::Module::create(bundlePath, error);
    if (!module)
        return "";
    for (const auto& info : module->getFactory().classInfos())
        if (info.category() == kVstAudioEffectClass)
            return classIdText(info.ID().data());
    return "";
}

// Reading and editing a hosted effect's parameters through its edit controller.
#include "hosting/effect_parameters.h"

#include "hosting/vst3_plugin.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <public.sdk/source/vst/utility/stringconvert.h>

#include <algorithm>

using namespace Steinberg;

namespace {

// The controller formats the text itself; a refusal gives an empty string, which callers pass on
// as "no text". The 128 passed to the conversion is the size of a String128, so reading ends there
// even if the effect left out the terminator.
std::string valueText(Vst::IEditController* controller, Vst::ParamID id, Vst::ParamValue value) {
    Vst::String128 text{};
    if (controller->getParamStringByValue(id, value, text) != kResultOk)
        return {};
    return VST3::StringConvert::convert(text, 128);
}

// The controller does every conversion, since a parameter's plain scale need not be linear: the
// range ends are simply the plain values of normalized 0 and 1. Takes a record that
// getParameterInfo has already filled.
EffectParameter describe(Vst::IEditController* controller, const Vst::ParameterInfo& info,
                         int32_t maxListEntries) {
    EffectParameter parameter;
    const Vst::ParamID id = info.id;
    const Vst::ParamValue current = controller->getParamNormalized(id);
    parameter.id = id;
    parameter.title = VST3::StringConvert::convert(info.title, 128);
    parameter.units = VST3::StringConvert::convert(info.units, 128);
    parameter.stepCount = info.stepCount;
    parameter.defaultValue = controller->normalizedParamToPlain(id, info.defaultNormalizedValue);
    parameter.currentValue = controller->normalizedParamToPlain(id, current);
    parameter.minValue = controller->normalizedParamToPlain(id, 0.0);
    parameter.maxValue = controller->normalizedParamToPlain(id, 1.0);
    parameter.defaultText = valueText(controller, id, info.defaultNormalizedValue);
    parameter.currentText = valueText(controller, id, current);
    parameter.automatable = info.flags & Vst::ParameterInfo::kCanAutomate;
    parameter.readOnly = info.flags & Vst::ParameterInfo::kIsReadOnly;
    parameter.bypass = info.flags & Vst::ParameterInfo::kIsBypass;
    parameter.hidden = info.flags & Vst::ParameterInfo::kIsHidden;
    parameter.isList = (info.flags & Vst::ParameterInfo::kIsList) && info.stepCount > 0;
    // A list of stepCount steps has stepCount + 1 entries, so the strict comparison caps the
    // entries at maxListEntries. With stepCount 3 the loop reads normalized 0, 1/3, 2/3 and 1. The
    // division is sound because isList requires at least one step.
    if (parameter.isList && info.stepCount < maxListEntries) {
        for (int32 step = 0; step <= info.stepCount; ++step) {
            const Vst::ParamValue normalized = double(step) / info.stepCount;
            parameter.entries.push_back({controller->normalizedParamToPlain(id, normalized),
                                         valueText(controller, id, normalized)});
        }
    }
    return parameter;
}

} // namespace

std::vector<EffectParameter> describeEffectParameters(VST3Plugin& plugin, int32_t maxListEntries) {
    std::vector<EffectParameter> parameters;
    Vst::IEditController* controller = plugin.editController();
    // Without a controller the count is 0, so the loop below never dereferences the null pointer.
    const int32 count = controller ? controller->getParameterCount() : 0;
    for (int32 i = 0; i < count; ++i) {
        Vst::ParameterInfo info{};
        // A skipped parameter shifts the ones after it, so a position in the result is not a
        // controller index; identify parameters by id.
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        parameters.push_back(describe(controller, info, maxListEntries));
    }
    return parameters;
}

// ok stays false on each early return, with error giving the reason; normalized and currentText
// are filled only after a successful edit.
EffectParameterEdit editEffectParameter(VST3Plugin& plugin, Vst::ParamID id, double plain) {
    EffectParameterEdit edit;
    Vst::IEditController* controller = plugin.editController();
    if (!controller) {
        edit.error = "no effect with an edit controller is loaded";
        return edit;
    }
    Vst::ParamValue normalized = controller->plainParamToNormalized(id, plain);
    constexpr double rounding = 1e-9;
    // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
    // refused too. A result of 1.0000000005 passes and is clamped to 1.0 below; 1.01 is refused.
    if (!(normalized >= -rounding && normalized <= 1.0 + rounding)) {
        edit.error = "the value is outside the parameter's range";
        return edit;
    }
    normalized = std::clamp(normalized, 0.0, 1.0);
    if (!plugin.editParameter(id, normalized)) {
        edit.error = "the effect's controller refused the value";
        return edit;
    }
    edit.ok = true;
    // Read back rather than echoed, because the controller may hold a different value from the one
    // it was given, for example after snapping to a step.
    edit.normalized = controller->getParamNormalized(id);
    edit.currentText = valueText(controller, id, edit.normalized);
    return edit;
}

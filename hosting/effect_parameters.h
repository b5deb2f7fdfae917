#pragma once
// A hosted effect's parameters as the application sees them: read from the effect's edit
// controller in plain values and the controller's own texts, and one edit given in plain
// units. The filter's queries answer from these, so that only the hosting core talks to the
// controller.
#include <pluginterfaces/vst/vsttypes.h>

#include <cstdint>
#include <string>
#include <vector>

class VST3Plugin;

// One entry of a list parameter: its plain value and the controller's text for it.
struct EffectParameterEntry {
    double value = 0;
    std::string text;
};

struct EffectParameter {
    Steinberg::Vst::ParamID id = 0;
    std::string title;
    std::string units;
    int32_t stepCount = 0;
    // Plain values, converted by the controller.
    double defaultValue = 0;
    double currentValue = 0;
    double minValue = 0;
    double maxValue = 0;
    // The controller's texts of the default and the current value ("" when it has none).
    std::string defaultText;
    std::string currentText;
    bool automatable = false;
    bool readOnly = false;
    bool bypass = false;
    bool hidden = false;
    bool isList = false; // a list flag and at least one step
    // Every step of a list of fewer than maxListEntries steps; empty otherwise.
    std::vector<EffectParameterEntry> entries;
};

// UI/main thread. One record per controller parameter, in controller order; a parameter whose
// information the controller refuses is left out. Empty without a controller.
std::vector<EffectParameter> describeEffectParameters(VST3Plugin& plugin, int32_t maxListEntries);

// What one edit did: ok with the value the controller now holds (normalized) and its text, or
// not ok with the reason.
struct EffectParameterEdit {
    bool ok = false;
    std::string error;
    double normalized = 0;
    std::string currentText;
};

// UI/main thread. Converts plain with the controller and edits the parameter the way the
// effect's editor does (VST3Plugin::editParameter). Refused without an edit controller, for a
// value outside the parameter's range (the range ends may come back a rounding step outside
// [0, 1]) and when the controller refuses the value.
EffectParameterEdit editEffectParameter(VST3Plugin& plugin, Steinberg::Vst::ParamID id,
                                        double plain);

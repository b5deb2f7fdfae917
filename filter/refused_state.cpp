/*
 * Keeps the state texts an effect refused together with the state it reported afterwards, and uses
 * that report at save time as the baseline for deciding whether the texts still stand.
 */
#include "filter/refused_state.h"

#include "hosting/vst3_plugin.h"

std::optional<RefusedState> keepRefusedState(VST3Plugin& plugin, const char* componentText,
                                             const char* controllerText) {
    RefusedState kept;
    kept.componentText = componentText ? componentText : "";
    kept.controllerText = controllerText ? controllerText : "";
    // A failed getState may have filled one of the vectors; clearing both keeps a partial report
    // from becoming the baseline.
    if (!plugin.getState(kept.componentAfter, kept.controllerAfter)) {
        kept.componentAfter.clear();
        kept.controllerAfter.clear();
    }
    return kept;
}

bool saveRefusedState(std::optional<RefusedState>& kept, bool read,
                      const std::vector<uint8_t>& componentState,
                      const std::vector<uint8_t>& controllerState, tavlo_data_t* settings) {
    if (!kept)
        return false;
    // An effect that cannot report its state cannot tell us it changed: keep what is stored
    // rather than replace it with nothing.
    const bool unchanged = !read || (componentState == kept->componentAfter &&
                                     controllerState == kept->controllerAfter);
    if (!unchanged) {
        // Dropping the record is final: later saves return at the first check, even if the effect
        // comes back to the baseline.
        kept.reset();
        return false;
    }
    tavlo_data_set_string(settings, "vst3_state", kept->componentText.c_str());
    tavlo_data_set_string(settings, "vst3_ctrl_state", kept->controllerText.c_str());
    return true;
}

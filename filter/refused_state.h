#pragma once
// The stored state texts an effect refused when the filter restored them. Saving then writes
// these texts back unchanged, not the defaults the effect fell back to, until the effect's own
// state moves away from those defaults (the user changed something) or another selection is
// applied. All on the settings thread (update and save).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tavlo/data.h>

class VST3Plugin;

struct RefusedState {
    std::string componentText;  // "vst3_state" as stored
    std::string controllerText; // "vst3_ctrl_state" as stored
    // What the effect reported right after refusing (empty when it reported nothing).
    std::vector<uint8_t> componentAfter;
    std::vector<uint8_t> controllerAfter;
};

// Update, right after setState refused the stored texts: remembers them and the effect's state.
std::optional<RefusedState> keepRefusedState(VST3Plugin& plugin, const char* componentText,
                                             const char* controllerText);

// Save, with what getState just gave (read: its result). True when the refused texts still
// stand and were written to settings; false when the effect's state has changed since, in which
// case kept is emptied and the caller saves as usual.
bool saveRefusedState(std::optional<RefusedState>& kept, bool read,
                      const std::vector<uint8_t>& componentState,
                      const std::vector<uint8_t>& controllerState, tavlo_data_t* settings);

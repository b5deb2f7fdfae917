#pragma once
// The effects the window offers in its picker: the names and class ids of the filter sheet's
// effect list, with what the module's plug-in list says of each beside them (vendor, category
// and how the effect runs on a layout, where the scanner's probe recorded it). Nothing is
// loaded.
#include <string>
#include <vector>

#include <tavlo/audio.h>
#include <tavlo/source.h>

struct EffectChoice {
    std::string name;     // as the sheet's list shows it
    std::string classId;  // the list item's value
    std::string vendor;   // empty when the list does not say
    std::string category; // "Fx|Dynamics"; empty when the list does not say
    std::string runs;     // how it runs on the layout; empty when the list does not say
    bool refused = false; // the list says it cannot run on the layout (runs holds the reason)
};

// Main thread: the effect list of the filter's property sheet (the filter may be the window's
// scan probe); empty while the scan runs.
std::vector<EffectChoice> sheetEffectChoices(tavlo_source_t* filter);
// Main thread: adds what the module's in-memory list says of each choice (vendor, category,
// how it runs on hostChannels, or why it is refused), through the filter type's list query;
// loads nothing. Choices the list has not probed keep empty details.
void addListedDetails(std::vector<EffectChoice>& choices, int hostChannels);
// Any thread: true when every word of filter occurs in the name, vendor or category, without
// regard to case.
bool choiceMatches(const EffectChoice& choice, const std::string& filter);

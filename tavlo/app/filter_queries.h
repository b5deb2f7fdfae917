#pragma once
// The application's side of the filter queries (tavlo_source_query): what a vst3_filter says
// about its effect, its parameters, and a parameter edit made as the editor makes it. Each
// call runs on the main thread (the UI thread the queries belong to).
#include <string>
#include <vector>

#include <tavlo/source.h>

class AppRuntime;

struct EffectStatus {
    bool answered = false;  // the filter's type knows the request
    bool requested = false; // an effect is selected
    bool loaded = false;
    bool loadFailed = false;
    std::string name, vendor, subCategories;
    long long latencySamples = 0;
    long long failedBlocks = 0; // blocks whose process() failed
    long long mainInputChannels = 0, mainOutputChannels = 0, sidechainChannels = 0;
    bool sidechainAttached = false;
};

struct ListEntry {
    double value = 0.0; // plain
    std::string text;
};

struct EffectParameter {
    long long id = 0;
    std::string title, units;
    long long stepCount = 0;
    double defaultValue = 0.0, currentValue = 0.0, minimum = 0.0, maximum = 0.0; // plain
    std::string defaultText, currentText;
    bool automatable = false, readOnly = false, bypass = false, hidden = false, isList = false;
    std::vector<ListEntry> entries;
};

// One program list of the effect (its own programs, not preset files).
struct EffectProgramListInfo {
    std::string name;
    bool selectable = false; // a program-change parameter picks from it
    std::vector<std::string> programs;
};

// Command thread (each runs its query on the main thread).
EffectStatus queryEffectStatus(AppRuntime& runtime, tavlo_source_t* filter);
std::vector<EffectParameter> queryParameters(AppRuntime& runtime, tavlo_source_t* filter);
// False with the filter's reason when the value was not taken.
bool setParameter(AppRuntime& runtime, tavlo_source_t* filter, long long id, double plainValue,
                  std::string& error);
// The effect's program lists; empty when it has none.
std::vector<EffectProgramListInfo> queryPrograms(AppRuntime& runtime, tavlo_source_t* filter);
// Picks the program of that name; false with the filter's reason when it was not picked.
bool selectProgram(AppRuntime& runtime, tavlo_source_t* filter, const std::string& name,
                   std::string& error);
// The settings keys the type says it knows; false when the type does not say.
bool knownSettingsKeys(AppRuntime& runtime, const std::string& typeId,
                       std::vector<std::string>& keys);

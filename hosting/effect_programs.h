#pragma once
// The effect's own programs: the program lists its controller describes (IUnitInfo), or the
// entries of a program-change list parameter when it describes none, and the program-change
// parameter that selects one. A program picked this way is an ordinary edit of
// that parameter, so the effect's state saves it.
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdint>
#include <string>
#include <vector>

class VST3Plugin;

struct EffectProgramList {
    // The effect's program list id; kNoProgramListId for a list made from a program-change
    // parameter's entries (an effect that describes no units).
    Steinberg::int32 listId = 0;
    std::string name;
    std::vector<std::string> programs; // in program index order
    // The program-change parameter of the unit that uses this list; hasParameter false when
    // none is flagged kIsProgramChange (the list can be shown, not picked).
    bool hasParameter = false;
    Steinberg::Vst::ParamID parameter = 0;
    Steinberg::int32 stepCount = 0; // the parameter's step count
};

// Qt main thread (the controller's thread). Every program list the effect describes (through
// its controller, else its component); empty when it has none or does not describe units.
std::vector<EffectProgramList> readProgramLists(Steinberg::Vst::IEditController* controller,
                                                Steinberg::Vst::IComponent* component);

// Qt main thread. Selects program `index` of `list` through its program-change parameter, the
// way the effect's editor does (VST3Plugin::editParameter: begin, perform, end edit). False
// when the list has no parameter, the index is outside it or the controller refuses.
bool selectProgram(VST3Plugin& plugin, const EffectProgramList& list, int32_t index);

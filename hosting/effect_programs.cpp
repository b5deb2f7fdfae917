/*
 * Builds lists of an effect's programs and selects one by editing a parameter. Reading takes the
 * lists from the unit interface first and pairs each with a program-change parameter, then turns
 * the remaining stepped program-change parameters into lists of their own. That order matters,
 * because the second pass recognises parameters already paired by looking through the lists built
 * so far. Selection needs only the parameter id, step count and program count stored in a list,
 * which it converts to a normalized value for the plugin's ordinary edit path. Reading and
 * selecting both belong on the main thread.
 */
#include "hosting/effect_programs.h"

#include "hosting/vst3_plugin.h"
#include "threads/thread_role.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/vst/utility/stringconvert.h>

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Longer program parameters are not offered as lists.
constexpr int32 kMaxParameterPrograms = 1024;

// The program-change parameter of the unit whose program list is `listId`.
void findProgramParameter(IEditController& controller, IUnitInfo& units, EffectProgramList& list) {
    // The first match in controller order wins. Without one, the list keeps hasParameter false and
    // selectProgram refuses it.
    const int32 count = controller.getParameterCount();
    for (int32 index = 0; index < count; ++index) {
        ParameterInfo info{};
        if (controller.getParameterInfo(index, info) != kResultOk ||
            (info.flags & ParameterInfo::kIsProgramChange) == 0)
            continue;
        // Effects with one list often leave the unit's list id unset: one list, one parameter.
        bool matches = units.getProgramListCount() == 1;
        // Skipped when the single-list shortcut already matched. Otherwise the link goes from
        // parameter to unit to list: the unit owning the parameter must name this list.
        for (int32 u = 0; !matches && u < units.getUnitCount(); ++u) {
            UnitInfo unit{};
            matches = units.getUnitInfo(u, unit) == kResultOk && unit.id == info.unitId &&
                      unit.programListId == list.listId;
        }
        if (matches) {
            list.hasParameter = true;
            list.parameter = info.id;
            list.stepCount = info.stepCount;
            return;
        }
    }
}

// A program-change list parameter that no program list claims (effects that describe no
// units): its entries are the programs, named by the controller's value texts.
void addParameterLists(IEditController& controller, std::vector<EffectProgramList>& lists) {
    // Also run after unit lists were read, so an effect can yield both kinds. Requiring at least
    // one step keeps the division below from dividing by zero.
    const int32 count = controller.getParameterCount();
    for (int32 index = 0; index < count; ++index) {
        ParameterInfo info{};
        if (controller.getParameterInfo(index, info) != kResultOk ||
            (info.flags & ParameterInfo::kIsProgramChange) == 0 || info.stepCount <= 0 ||
            info.stepCount > kMaxParameterPrograms)
            continue;
        // Compares parameter ids only with lists that have a parameter; the default id 0 of an
        // unpaired list would otherwise hide a real parameter 0.
        const bool claimed =
            std::any_of(lists.begin(), lists.end(), [&](const EffectProgramList& list) {
                return list.hasParameter && list.parameter == info.id;
            });
        if (claimed)
            continue;
        EffectProgramList list;
        list.listId = kNoProgramListId;
        list.name = VST3::StringConvert::convert(info.title, 128);
        list.hasParameter = true;
        list.parameter = info.id;
        list.stepCount = info.stepCount;
        // Steps are inclusive at both ends: stepCount 4 gives five programs at 0, 0.25, 0.5, 0.75
        // and 1. A step whose text the controller refuses is named by its number, so it still has
        // a label and its place.
        for (int32 step = 0; step <= info.stepCount; ++step) {
            String128 text{};
            const ParamValue value = static_cast<double>(step) / info.stepCount;
            list.programs.push_back(controller.getParamStringByValue(info.id, value, text) ==
                                            kResultOk
                                        ? VST3::StringConvert::convert(text, 128)
                                        : std::to_string(step));
        }
        lists.push_back(std::move(list));
    }
}

} // namespace

std::vector<EffectProgramList> readProgramLists(IEditController* controller,
                                                IComponent* component) {
    ORVANE_CHECK_THREAD(main);
    std::vector<EffectProgramList> lists;
    if (controller == nullptr)
        return lists;
    // The controller's unit interface is preferred; the component is asked only when the
    // controller has none.
    FUnknownPtr<IUnitInfo> units(controller);
    if (!units && component != nullptr)
        units = FUnknownPtr<IUnitInfo>(component);
    if (!units) {
        addParameterLists(*controller, lists);
        return lists;
    }
    const int32 listCount = units->getProgramListCount();
    for (int32 l = 0; l < listCount; ++l) {
        ProgramListInfo info{};
        if (units->getProgramListInfo(l, info) != kResultOk)
            continue;
        EffectProgramList list;
        list.listId = info.id;
        list.name = VST3::StringConvert::convert(info.name, 128);
        for (int32 p = 0; p < info.programCount; ++p) {
            String128 name{};
            // A refused name becomes an empty entry instead of being skipped, because
            // selectProgram takes the position in this vector as the program index.
            if (units->getProgramName(info.id, p, name) != kResultOk)
                name[0] = 0;
            list.programs.push_back(VST3::StringConvert::convert(name, 128));
        }
        findProgramParameter(*controller, *units, list);
        lists.push_back(std::move(list));
    }
    addParameterLists(*controller, lists);
    return lists;
}

bool selectProgram(VST3Plugin& plugin, const EffectProgramList& list, int32_t index) {
    ORVANE_CHECK_THREAD(main);
    const auto count = static_cast<int32_t>(list.programs.size());
    if (!list.hasParameter || index < 0 || index >= count)
        return false;
    // A stepped parameter's normalized value of step k is k / stepCount; a continuous one is
    // spread over the list the same way.
    const int32_t steps = list.stepCount > 0 ? list.stepCount : count - 1;
    // With stepCount 0 and five programs, index 2 becomes 2/4 = 0.5. With stepCount 127, index 2
    // becomes 2/127 however many programs are listed. A single program on a continuous parameter
    // leaves steps at 0 and selects 0.0 without dividing.
    const ParamValue normalized = steps > 0 ? static_cast<double>(index) / steps : 0.0;
    return plugin.editParameter(list.parameter, std::min(normalized, 1.0));
}

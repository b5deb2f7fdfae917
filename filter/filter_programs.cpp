// The sheet's program list: the effect's own programs (hosting/effect_programs.h). Picking one
// is an edit of the effect's program-change parameter, so the effect's state keeps it; the
// list's setting is consumed at once and never stored. Main (UI) thread.
#include <string>

#include <tavlo/tavlo.h>

#include "filter/filter_log.h"
#include "filter/settings_keys.h"
#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "hosting/effect_programs.h"
#include "hosting/vst3_plugin.h"
#include "locale/module_text.h"
#include "threads/thread_role.h"

namespace {

std::vector<EffectProgramList> selectableLists(const std::shared_ptr<VST3Plugin>& plugin) {
    std::vector<EffectProgramList> lists;
    if (!plugin)
        return lists;
    for (EffectProgramList& list :
         readProgramLists(plugin->editController(), plugin->audioComponent()))
        if (list.hasParameter && !list.programs.empty())
            lists.push_back(std::move(list));
    return lists;
}

} // namespace

bool programPicked(void* priv, tavlo_properties_t*, tavlo_property_t*, tavlo_data_t* settings) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::main);
    auto* d = static_cast<Vst3AudioData*>(priv);
    const char* chosen = settings ? tavlo_data_get_string(settings, settings_key::kProgram) : "";
    const std::string name = chosen ? chosen : "";
    if (!d || name.empty())
        return false; // a fresh sheet, or the placeholder
    // Consumed: a later redraw of the sheet must not pick it again over newer edits.
    tavlo_data_set_string(settings, settings_key::kProgram, "");
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    for (const EffectProgramList& list : selectableLists(plugin)) {
        for (size_t i = 0; i < list.programs.size(); ++i) {
            if (list.programs[i] != name)
                continue;
            if (selectProgram(*plugin, list, static_cast<int32_t>(i)))
                FILTER_LOG(d, "Program selected: %s", name.c_str());
            else
                FILTER_LOG(d, "Program not selected: %s refused %s", plugin->name().c_str(),
                           name.c_str());
            return true;
        }
    }
    FILTER_LOG(d, "Program not selected: %s has no program %s",
               plugin ? plugin->name().c_str() : "no effect", name.c_str());
    return true;
}

void updateProgramList(tavlo_properties_t* props, Vst3AudioData* d,
                       const std::shared_ptr<VST3Plugin>& plugin, bool usable) {
    tavlo_property_t* list = tavlo_properties_get(props, settings_key::kProgram);
    if (!list) {
        list = tavlo_properties_add_list(props, settings_key::kProgram, moduleText("VST3.Program"),
                                         TAVLO_COMBO_TYPE_LIST, TAVLO_COMBO_FORMAT_STRING);
        tavlo_property_set_modified_callback2(list, programPicked, d);
    }
    tavlo_property_list_clear(list);
    tavlo_property_list_add_string(list, moduleText("VST3.ChooseProgram"), "");
    size_t programs = 0;
    if (usable) {
        for (const EffectProgramList& programList : selectableLists(plugin)) {
            for (const std::string& name : programList.programs)
                tavlo_property_list_add_string(list, name.c_str(), name.c_str());
            programs += programList.programs.size();
        }
    }
    tavlo_property_set_visible(list, programs > 0);
}

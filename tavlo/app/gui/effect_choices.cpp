/*
 * Builds the picker's rows in two steps, then filters them by typed words. sheetEffectChoices()
 * copies names and class ids out of a filter's property sheet; addListedDetails() looks each
 * choice up by that name and id and fills in the rest in place, so it runs on the first one's
 * result. choiceMatches() searches the finished texts and asks the host nothing.
 */
#include "gui/effect_choices.h"

#include <sstream>

#include <QString>

#include <tavlo/properties.h>

#include "app_thread.h"
#include "data_ref.h"
#include "plugin_catalog.h"
#include "vst3_filter_keys.h"

std::vector<EffectChoice> sheetEffectChoices(tavlo_source_t* filter) {
    ASSERT_APP_THREAD(AppThread::Main);
    std::vector<EffectChoice> choices;
    tavlo_properties_t* sheet = filter ? tavlo_source_properties(filter) : nullptr;
    tavlo_property_t* list =
        sheet ? tavlo_properties_get(sheet, vst3_filter_keys::kPlugin) : nullptr;
    if (list && tavlo_property_enabled(list)) {
        for (size_t i = 0; i < tavlo_property_list_item_count(list); ++i) {
            const char* value = tavlo_property_list_item_string(list, i);
            if (!value || !*value)
                continue; // the "select" entry
            const char* name = tavlo_property_list_item_name(list, i);
            choices.push_back({name ? name : "", value, {}, {}, {}, false});
        }
    }
    // The sheet is ours to destroy. The choices hold std::string copies, so they outlive it.
    if (sheet)
        tavlo_properties_destroy(sheet);
    return choices;
}

void addListedDetails(std::vector<EffectChoice>& choices, int hostChannels) {
    ASSERT_APP_THREAD(AppThread::Main);
    for (EffectChoice& choice : choices) {
        const ListedEffect listed = listedEffectFor({choice.name, choice.classId, {}});
        if (!listed.found)
            continue;
        if (!listed.vendor.empty())
            choice.vendor = listed.vendor;
        if (!listed.subCategories.empty())
            choice.category = listed.subCategories;
        // Vendor and category are taken without a probe; runs and refused need one.
        if (!listed.probed)
            continue;
        // The module's own words; a mono effect on a wider layout runs as linked instances.
        const std::string runs = listed.howItRuns(hostChannels);
        // Compared word for word: any other answer counts as a way to run. With no probeError, one
        // channel gives "refused: does not load on 1 channel".
        if (runs == "does not load") {
            choice.refused = true;
            choice.runs = "refused: " + (listed.probeError.empty()
                                             ? "does not load on " + std::to_string(hostChannels) +
                                                   " channel" + (hostChannels == 1 ? "" : "s")
                                             : listed.probeError);
        } else {
            choice.runs = runs;
        }
    }
}

bool choiceMatches(const EffectChoice& choice, const std::string& filter) {
    const QString haystack =
        QString::fromStdString(choice.name + "\n" + choice.vendor + "\n" + choice.category);
    std::istringstream words(filter);
    // An empty filter has no words and matches every choice. Words contain no whitespace, so the
    // joining newlines keep one from matching across two fields.
    for (std::string word; words >> word;)
        if (!haystack.contains(QString::fromStdString(word), Qt::CaseInsensitive))
            return false;
    return true;
}

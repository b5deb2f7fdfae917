/*
 * Looks up one plug-in by the class id in the arguments and copies its entry into the answer as
 * key/value data. answerListEntry gets the entry from listEntryFor, writes the basic fields, and
 * calls answerTraits only for a probed entry. Nothing is kept between calls.
 */
#include "filter/list_entry_query.h"

#include <optional>
#include <string>

#include "discovery/scanner_launcher.h"

namespace {

// Turns null data or a null value into "", so callers can build a std::string from the result
// without a null check.
const char* stringOr(tavlo_data_t* data, const char* key) {
    const char* value = data ? tavlo_data_get_string(data, key) : nullptr;
    return value ? value : "";
}

void answerTraits(const EffectTraits& traits, tavlo_data_t* answer) {
    tavlo_data_set_string(answer, "vendor", traits.vendor.c_str());
    tavlo_data_set_string(answer, "sub_categories", traits.subCategories.c_str());
    tavlo_data_set_string(answer, "probe_error", traits.probeError.c_str());
    tavlo_data_array_t* layouts = tavlo_data_array_create();
    // One item per layout, in list order: two layouts give an array of two, none gives an empty
    // array rather than a missing key.
    for (const AcceptedLayout& layout : traits.layouts) {
        tavlo_data_t* item = tavlo_data_create();
        tavlo_data_set_int(item, "host_channels", layout.hostChannels);
        tavlo_data_set_int(item, "input_channels", layout.inputChannels);
        tavlo_data_set_int(item, "output_channels", layout.outputChannels);
        tavlo_data_array_push_back(layouts, item);
        // Gives up this loop's own reference once the item has been pushed; the array gets the
        // same treatment after it is set.
        tavlo_data_release(item);
    }
    tavlo_data_set_array(answer, "layouts", layouts);
    tavlo_data_array_release(layouts);
    tavlo_data_set_int(answer, "sidechain_channels", traits.sidechainChannels);
    tavlo_data_set_int(answer, "latency_samples", traits.latencySamples);
    tavlo_data_set_int(answer, "fixed_block_frames", traits.fixedBlockFrames);
    tavlo_data_set_bool(answer, "has_editor", traits.hasEditor);
    tavlo_data_set_int(answer, "parameter_count", traits.parameterCount);
    tavlo_data_set_int(answer, "program_count", traits.programCount);
}

} // namespace

std::optional<VST3PluginInfo> listEntryFor(tavlo_data_t* arguments) {
    const std::string classId = stringOr(arguments, "class_id");
    if (classId.empty())
        return std::nullopt;
    return findPluginByClassId(classId, stringOr(arguments, "path"));
}

void answerListEntry(tavlo_data_t* arguments, tavlo_data_t* answer) {
    const std::optional<VST3PluginInfo> entry = listEntryFor(arguments);
    // Written before the early return, so a failed lookup still answers with found = false and no
    // other key.
    tavlo_data_set_bool(answer, "found", entry.has_value());
    if (!entry)
        return;
    tavlo_data_set_string(answer, "name", entry->name.c_str());
    tavlo_data_set_string(answer, "path", entry->path.c_str());
    tavlo_data_set_string(answer, "plugin_name", entry->pluginName.c_str());
    tavlo_data_set_bool(answer, "is_fx", entry->isFX);
    tavlo_data_set_bool(answer, "probed", entry->traits.probed);
    // Without a probe the trait keys are left out, so default values can't pass for measured ones.
    if (entry->traits.probed)
        answerTraits(entry->traits, answer);
}

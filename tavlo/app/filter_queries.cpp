/*
 * Turns the filter's query answers into plain structs. Each query about a filter goes through ask,
 * which runs it on the main thread and hands back a data object; the callers then copy its fields
 * out on the command thread, so the results do not depend on the answer afterwards.
 * knownSettingsKeys asks the source type instead and needs no filter. The key strings here must
 * match those the filter writes.
 */
#include "filter_queries.h"

#include "app_runtime.h"
#include "app_thread.h"
#include "data_ref.h"
#include "vst3_filter_keys.h"

namespace {
// Runs one query on the main thread; answer stays empty when the type does not know it.
bool ask(AppRuntime& runtime, tavlo_source_t* filter, const char* request, const DataRef& arguments,
         DataRef& answer) {
    // Callers must be on the command thread; the query itself is handed over to the main thread.
    ASSERT_APP_THREAD(AppThread::Command);
    bool known = false;
    // A fresh object for each query, so nothing from an earlier answer can be mistaken for this
    // one.
    answer = DataRef::created();
    // The lambda writes to locals by reference and known is read right after, so this relies on
    // runOnMainThread returning only once the query is done.
    runtime.runOnMainThread(
        [&] { known = tavlo_source_query(filter, request, arguments.get(), answer.get()); });
    return known;
}

std::string text(const DataRef& data, const char* key) {
    // A null result becomes an empty string, because building a std::string from a null pointer is
    // undefined. The returned copy also outlives the data object.
    const char* value = tavlo_data_get_string(data.get(), key);
    return value ? value : "";
}

EffectParameter parameterFrom(tavlo_data_t* entry) {
    // The item is handed to a DataRef for the whole function, so callers pass array items straight
    // in and do not release them themselves.
    DataRef item(entry);
    EffectParameter parameter;
    parameter.id = tavlo_data_get_int(entry, "id");
    parameter.title = text(item, "title");
    parameter.units = text(item, "units");
    parameter.stepCount = tavlo_data_get_int(entry, "step_count");
    parameter.defaultValue = tavlo_data_get_double(entry, "default");
    parameter.currentValue = tavlo_data_get_double(entry, "current");
    parameter.minimum = tavlo_data_get_double(entry, "min");
    parameter.maximum = tavlo_data_get_double(entry, "max");
    parameter.defaultText = text(item, "default_text");
    parameter.currentText = text(item, "current_text");
    parameter.automatable = tavlo_data_get_bool(entry, "automatable");
    parameter.readOnly = tavlo_data_get_bool(entry, "read_only");
    parameter.bypass = tavlo_data_get_bool(entry, "bypass");
    parameter.hidden = tavlo_data_get_bool(entry, "hidden");
    parameter.isList = tavlo_data_get_bool(entry, "is_list");
    // Without an entries array the list stays empty. The array is released by hand, after the loop
    // has finished with its items.
    if (tavlo_data_array_t* entries = tavlo_data_get_array(entry, "entries")) {
        for (size_t i = 0; i < tavlo_data_array_count(entries); ++i) {
            DataRef listEntry(tavlo_data_array_item(entries, i));
            // Filled by position, so the order must follow the fields of ListEntry: value, then
            // text.
            parameter.entries.push_back(
                {tavlo_data_get_double(listEntry.get(), "value"), text(listEntry, "text")});
        }
        tavlo_data_array_release(entries);
    }
    return parameter;
}
} // namespace

EffectStatus queryEffectStatus(AppRuntime& runtime, tavlo_source_t* filter) {
    EffectStatus status;
    DataRef answer;
    status.answered = ask(runtime, filter, "vst3_status", DataRef(), answer);
    // The other fields keep their defaults here, so check answered before reading loaded or
    // loadFailed as facts about the effect.
    if (!status.answered)
        return status;
    // Borrowed from answer, which must stay alive while the fields are read.
    tavlo_data_t* a = answer.get();
    status.requested = tavlo_data_get_bool(a, "requested");
    status.loaded = tavlo_data_get_bool(a, "loaded");
    status.loadFailed = tavlo_data_get_bool(a, "load_failed");
    status.name = text(answer, "name");
    status.vendor = text(answer, "vendor");
    status.subCategories = text(answer, "sub_categories");
    status.latencySamples = tavlo_data_get_int(a, "latency_samples");
    status.failedBlocks = tavlo_data_get_int(a, "failed_blocks");
    status.mainInputChannels = tavlo_data_get_int(a, "main_input_channels");
    status.mainOutputChannels = tavlo_data_get_int(a, "main_output_channels");
    status.sidechainChannels = tavlo_data_get_int(a, "sidechain_channels");
    status.sidechainAttached = tavlo_data_get_bool(a, "sidechain_attached");
    return status;
}

std::vector<EffectParameter> queryParameters(AppRuntime& runtime, tavlo_source_t* filter) {
    std::vector<EffectParameter> parameters;
    DataRef answer;
    // An unknown request and an effect without parameters both give an empty vector; the result
    // does not tell them apart.
    if (!ask(runtime, filter, "vst3_parameters", DataRef(), answer))
        return parameters;
    if (tavlo_data_array_t* list = tavlo_data_get_array(answer.get(), "parameters")) {
        for (size_t i = 0; i < tavlo_data_array_count(list); ++i)
            parameters.push_back(parameterFrom(tavlo_data_array_item(list, i)));
        tavlo_data_array_release(list);
    }
    return parameters;
}

// Fails at two levels: the filter's type may not know the request, which gives a fixed message, or
// it may know it and turn the value down, which gives the filter's own text. On success error is
// left as it was.
bool setParameter(AppRuntime& runtime, tavlo_source_t* filter, long long id, double plainValue,
                  std::string& error) {
    DataRef arguments = DataRef::created();
    tavlo_data_set_int(arguments.get(), "id", id);
    tavlo_data_set_double(arguments.get(), "value", plainValue);
    DataRef answer;
    if (!ask(runtime, filter, "vst3_set_parameter", arguments, answer)) {
        error = "the filter does not take parameter edits";
        return false;
    }
    if (!tavlo_data_get_bool(answer.get(), "ok")) {
        // May be empty when the filter gives no text, so callers should test the return value, not
        // error.
        error = text(answer, "error");
        return false;
    }
    return true;
}

std::vector<EffectProgramListInfo> queryPrograms(AppRuntime& runtime, tavlo_source_t* filter) {
    std::vector<EffectProgramListInfo> lists;
    DataRef answer;
    if (!ask(runtime, filter, "vst3_programs", DataRef(), answer))
        return lists;
    if (tavlo_data_array_t* array = tavlo_data_get_array(answer.get(), "lists")) {
        for (size_t i = 0; i < tavlo_data_array_count(array); ++i) {
            DataRef entry(tavlo_data_array_item(array, i));
            EffectProgramListInfo list;
            list.name = text(entry, "name");
            list.selectable = tavlo_data_get_bool(entry.get(), "selectable");
            // A list without a programs array is still reported, with its name and no programs.
            if (tavlo_data_array_t* programs = tavlo_data_get_array(entry.get(), "programs")) {
                for (size_t p = 0; p < tavlo_data_array_count(programs); ++p) {
                    DataRef program(tavlo_data_array_item(programs, p));
                    list.programs.push_back(text(program, "name"));
                }
                tavlo_data_array_release(programs);
            }
            // Moved after its last use, which spares a copy of all the program names.
            lists.push_back(std::move(list));
        }
        tavlo_data_array_release(array);
    }
    return lists;
}

// Follows the two failure levels of setParameter. The request carries only the program's name and
// not its list, so when two lists share a name, the choice is the filter's.
bool selectProgram(AppRuntime& runtime, tavlo_source_t* filter, const std::string& name,
                   std::string& error) {
    DataRef arguments = DataRef::created();
    tavlo_data_set_string(arguments.get(), "name", name.c_str());
    DataRef answer;
    if (!ask(runtime, filter, "vst3_select_program", arguments, answer)) {
        error = "the filter does not pick programs";
        return false;
    }
    if (!tavlo_data_get_bool(answer.get(), "ok")) {
        error = text(answer, "error");
        return false;
    }
    return true;
}

// Appends to keys without clearing it, so pass an empty vector to get this type's keys alone. True
// with nothing added means that the type answered but listed no keys.
bool knownSettingsKeys(AppRuntime& runtime, const std::string& typeId,
                       std::vector<std::string>& keys) {
    DataRef answer = DataRef::created();
    bool known = false;
    runtime.runOnMainThread([&] {
        known = tavlo_source_type_query(typeId.c_str(), "settings_keys", nullptr, answer.get());
    });
    if (!known)
        return false;
    if (tavlo_data_array_t* list = tavlo_data_get_array(answer.get(), "keys")) {
        for (size_t i = 0; i < tavlo_data_array_count(list); ++i) {
            DataRef entry(tavlo_data_array_item(list, i));
            keys.push_back(text(entry, "key"));
        }
        tavlo_data_array_release(list);
    }
    return true;
}


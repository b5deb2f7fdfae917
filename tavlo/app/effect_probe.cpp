#include "effect_probe.h"

#include <tavlo/data.h>
#include <tavlo/properties.h>
#include <tavlo/source.h>

#include "app_runtime.h"
#include "app_thread.h"

namespace {
constexpr const char* filterTypeId = "vst3_filter";

// Main thread: the sheet's lines about how the effect runs, joined.
std::string readHowItRuns(tavlo_source_t* filter) {
    ASSERT_APP_THREAD(AppThread::Main);
    tavlo_properties_t* sheet = tavlo_source_properties(filter);
    if (!sheet)
        return "no property sheet";
    std::string how;
    if (tavlo_properties_get(sheet, "vst3_error")) {
        how = "does not load";
    } else {
        for (const char* name : {"vst3_linked", "vst3_block"}) {
            if (tavlo_property_t* line = tavlo_properties_get(sheet, name)) {
                if (!how.empty())
                    how += " ";
                how += tavlo_property_description(line);
            }
        }
        if (how.empty())
            how = "one instance";
    }
    tavlo_properties_destroy(sheet);
    return how;
}
} // namespace

std::string describeHowEffectRuns(AppRuntime& runtime, const PluginChoice& effect) {
    ASSERT_APP_THREAD(AppThread::Command);
    tavlo_source_t* probe = runtime.settings().run([&] {
        tavlo_data_t* settings = tavlo_data_create();
        tavlo_data_set_string(settings, "vst3_plugin", effect.classId.c_str());
        tavlo_data_set_string(settings, "vst3_path", effect.bundlePath.c_str());
        tavlo_source_t* filter = tavlo_source_create(filterTypeId, "plug-in probe", settings);
        tavlo_data_release(settings);
        return filter;
    });
    if (!probe)
        return "no probe filter";
    std::string how;
    runtime.runOnMainThread([&] { how = readHowItRuns(probe); });
    runtime.settings().run([probe] { tavlo_source_release(probe); });
    return how;
}

#include "effect_probe.h"

#include <atomic>

#include "app_runtime.h"
#include "command_error.h"
#include "data_ref.h"

namespace {
std::atomic<int> probeCount{0};
}

EffectProbe::EffectProbe(AppRuntime& runtime, const std::string& bundlePath,
                         const std::string& classId, const std::string& label)
    : runtime_(runtime), name_("probe " + std::to_string(++probeCount)) {
    if (!tavlo_find_source_info("vst3_filter"))
        throw usageError("unknown filter type 'vst3_filter'");
    DataRef settings = DataRef::created();
    tavlo_data_set_string(settings.get(), "vst3_path", bundlePath.c_str());
    tavlo_data_set_string(settings.get(), "vst3_plugin", classId.c_str());
    tavlo_data_set_string(settings.get(), "vst3_name", label.c_str());
    filter_ = runtime.settings().run(
        [&] { return tavlo_source_create("vst3_filter", name_.c_str(), settings.get()); });
    if (!filter_)
        throw CommandError(exitFailure, "a vst3_filter could not be created");
    status_ = queryEffectStatus(runtime, filter_);
}

EffectProbe::~EffectProbe() {
    tavlo_source_t* filter = filter_;
    runtime_.settings().run([filter] { tavlo_source_release(filter); });
}

std::string EffectProbe::failure(const EffectLoadLog& log) const {
    std::string reasons;
    for (const std::string& line : log.failureLines(name_))
        reasons += (reasons.empty() ? "" : "; ") + line;
    return reasons.empty() ? "no reason was logged" : reasons;
}

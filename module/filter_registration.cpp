/*
 * Describes the VST3 audio filter to the host as a table of callbacks and registers it; the host
 * then drives the instances through those functions.
 */
#include "module/filter_registration.h"

#include <tavlo/source.h>

#include "filter/settings_keys.h"
#include "filter/vst3_filter.h"
#include "locale/module_text.h"

const char* vst3GetName(void*) {
    return moduleText("VST3.Plugin");
}

void registerVst3Filter() {
    // Zeroed first, so callbacks not assigned below stay null.
    tavlo_source_info info = {};
    info.id = settings_key::kFilterType;
    info.type = TAVLO_SOURCE_TYPE_FILTER;
    info.output_flags = TAVLO_SOURCE_AUDIO;
    info.get_name = vst3GetName;
    info.create = vst3Create;
    info.destroy = vst3Destroy;
    info.get_properties = vst3GetProperties;
    info.update = vst3Update;
    info.video_tick = vst3Tick;
    info.filter_audio = vst3FilterAudio;
    info.save = vst3Save;
    info.query = vst3Query;
    tavlo_register_source_s(&info, sizeof(info));
}

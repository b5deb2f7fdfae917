#pragma once
// Filter-level log lines carry the filter's name: "[VST3 filter ('<name>')]: ...".
#include <tavlo/base.h>
#include <tavlo/source.h>

#include "filter/vst3_audio_data.h"

inline const char* filterName(const Vst3AudioData* d) {
    const char* name = d && d->source ? tavlo_source_get_name(d->source) : nullptr;
    return name ? name : "";
}

#define FILTER_LOG(d, format, ...)                                                                 \
    tavlo_log(TAVLO_LOG_INFO, "[VST3 filter ('%s')]: " format, filterName(d), ##__VA_ARGS__)

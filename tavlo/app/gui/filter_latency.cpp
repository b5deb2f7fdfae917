/*
 * Asks a filter for its VST3 status, looks at its property sheet for the fixed-block line, and
 * formats sample counts with their time in milliseconds.
 */
#include "gui/filter_latency.h"

#include <tavlo/properties.h>

#include "app_thread.h"
#include "data_ref.h"
#include "vst3_filter_keys.h"

FilterLatency readFilterLatency(tavlo_source_t* filter) {
    ASSERT_APP_THREAD(AppThread::Main);
    FilterLatency latency;
    DataRef answer = DataRef::created();
    if (!filter || !tavlo_source_query(filter, "vst3_status", nullptr, answer.get()) ||
        !tavlo_data_get_bool(answer.get(), "loaded"))
        return latency;
    // Earlier exits leave known false and both delays zero, so a missing filter and an unloaded
    // effect look the same to the caller.
    latency.known = true;
    latency.effect = tavlo_data_get_int(answer.get(), "latency_samples");
    // The sheet carries the fixed-block line exactly when the effect runs in such blocks.
    if (tavlo_properties_t* sheet = tavlo_source_properties(filter)) {
        tavlo_property_t* line = tavlo_properties_get(sheet, vst3_filter_keys::kFixedBlock);
        if (line && tavlo_property_visible(line))
            latency.blockDelay = kFixedBlockFrames;
        tavlo_properties_destroy(sheet);
    }
    return latency;
}

QString latencyText(long long samples, uint32_t sampleRate) {
    // A zero rate gives 0.0 ms instead of a division by zero; 1024 samples at 48000 Hz print as
    // 21.3 ms.
    const double ms = sampleRate ? 1000.0 * double(samples) / double(sampleRate) : 0.0;
    return QString("%1 sample%2 (%3 ms)")
        .arg(samples)
        .arg(samples == 1 ? "" : "s")
        .arg(ms, 0, 'f', 1);
}

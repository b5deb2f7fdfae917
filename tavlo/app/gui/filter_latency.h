#pragma once
// How late a filter's output is: the effect's own latency plus, for an effect that needs fixed
// blocks, the 1024-frame block it is fed in. Read from the filter (its "vst3_status" query
// and its property sheet); main thread only.
#include <QString>

#include <tavlo/source.h>

struct FilterLatency {
    bool known = false;       // an effect is loaded
    long long effect = 0;     // samples the effect reports
    long long blockDelay = 0; // samples of the fixed block, 0 without one
    long long total() const { return effect + blockDelay; }
};

// The frames of the fixed block the module feeds an effect that needs one.
constexpr long long kFixedBlockFrames = 1024;

// Main thread.
FilterLatency readFilterLatency(tavlo_source_t* filter);
// Any thread: "512 samples (10.7 ms)".
QString latencyText(long long samples, uint32_t sampleRate);

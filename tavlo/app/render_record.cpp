/*
 * Turns the facts of one render into a single line of JSON by joining text in a fixed key order.
 * Strings and lists go through jsonQuoted, while levels arrive linear and leave as decibels.
 * Nothing is kept between calls.
 */
#include "render_record.h"

#include "json_text.h"

#include <cmath>
#include <cstdio>

namespace {
std::string quoted(const std::string& text) {
    return jsonQuoted(text);
}

std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + quoted(items[i]);
    return out + "]";
}

std::string number(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// Decibels relative to full scale with two decimals; null where the level is 0 (no finite
// number stands for silence in JSON).
std::string dbfs(double linear) {
    // Written as a negation so that NaN, for which the comparison is false, also gives null, as
    // infinity and negative values do.
    if (!(linear > 0.0) || !std::isfinite(linear))
        return "null";
    // An amplitude of 0.5 gives 20 * log10(0.5), printed as -6.02; full scale, 1.0, gives 0.00.
    return number(20.0 * std::log10(linear), "%.2f");
}
} // namespace

std::string renderRecordJson(const RenderRecord& r) {
    return "{\"input\": " + quoted(r.input) + ", \"output\": " + quoted(r.output) +
           ", \"frames\": " + std::to_string(r.frames) + ", \"rate\": " + std::to_string(r.rate) +
           ", \"layout\": " + quoted(r.layout) + ", \"effects_ran\": " + list(r.effectsRan) +
           ", \"effects_skipped\": " + list(r.effectsSkipped) +
           ", \"latency_samples\": " + std::to_string(r.latency) +
           ", \"latency_kept\": " + (r.latencyKept ? "true" : "false") +
           ", \"peak_in_dbfs\": " + dbfs(r.peakIn) + ", \"rms_in_dbfs\": " + dbfs(r.rmsIn) +
           ", \"peak_out_dbfs\": " + dbfs(r.peakOut) + ", \"rms_out_dbfs\": " + dbfs(r.rmsOut) +
           ", \"wall_seconds\": " + number(r.wallSeconds, "%.4f") +
           ", \"status\": " + quoted(r.status) + ", \"problems\": " + list(r.problems) + "}";
}

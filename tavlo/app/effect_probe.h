#pragma once
// A vst3_filter made for one question about an effect (its parameters, its channel layout),
// on its own source, and destroyed again. Command thread.
#include <cstddef>
#include <string>

#include <tavlo/source.h>

#include "effect_load_log.h"
#include "filter_queries.h"

class AppRuntime;

class EffectProbe {
  public:
    // Creates the filter on the settings thread with the effect's keys and reads its status.
    EffectProbe(AppRuntime& runtime, const std::string& bundlePath, const std::string& classId,
                const std::string& label);
    ~EffectProbe(); // destroys the filter on the settings thread
    EffectProbe(const EffectProbe&) = delete;
    EffectProbe& operator=(const EffectProbe&) = delete;

    tavlo_source_t* filter() const { return filter_; }
    const EffectStatus& status() const { return status_; }
    // The module's reasons when the effect did not load, joined into one line.
    std::string failure(const EffectLoadLog& log) const;
    // Runs a few blocks of silence through the effect on an audio thread of its own, so that
    // what its processor sets and reports (a read-only "Sample Rate", say) reaches the
    // parameters as the effect runs at the output's rate and layout, not as its controller's
    // defaults. Command thread.
    void settle(size_t channels);

  private:
    AppRuntime& runtime_;
    std::string name_;
    tavlo_source_t* filter_ = nullptr;
    EffectStatus status_;
};

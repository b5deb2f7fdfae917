#pragma once
// Finds the parameter edits made in an effect's own editor, which the host hears nothing of:
// the window reads each filter's parameter values now and then (the filter's "vst3_parameters"
// query) and calls a change one gesture once the values have moved and then held still for a
// read. Read-only parameters (meters) are left out. Main thread only (the query's thread).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <tavlo/source.h>

struct ParameterChange {
    long long id = 0;
    std::string title;
    double before = 0.0, after = 0.0; // plain values
};

class ParameterWatch {
  public:
    // Main thread: reads the filter's values; the changes of a finished gesture, or nothing.
    // key names the filter slot in the window (a slot keeps its key when its effect is
    // replaced; the parameter set then differs and the watch starts over without a gesture).
    std::vector<ParameterChange> poll(uint64_t key, tavlo_source_t* filter);
    // Main thread: takes the filter's current values as settled (after the window set them).
    void settle(uint64_t key, tavlo_source_t* filter);
    void forget(uint64_t key);

    // Main thread: sets plain values as the effect's editor does; false when one was refused.
    static bool apply(tavlo_source_t* filter, const std::vector<ParameterChange>& changes,
                      bool before);

  private:
    struct Values {
        std::map<long long, double> values;
        std::map<long long, std::string> titles;
    };
    static Values read(tavlo_source_t* filter);
    struct Track {
        Values settled; // the values before the gesture
        Values last;    // the previous read
    };
    std::map<uint64_t, Track> tracks_;
};

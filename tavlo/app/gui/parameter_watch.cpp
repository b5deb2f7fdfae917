/*
 * Turns repeated readings of a filter's parameters into lists of changes with the values before
 * and after. For each key, tracks_ holds the previous reading (last) and the baseline that changes
 * are measured from (settled). poll() reports only once two successive readings agree, apply()
 * writes either side of a list back, and settle() takes the present values as the baseline.
 */
#include "gui/parameter_watch.h"

#include <cmath>

#include "app_thread.h"
#include "data_ref.h"

namespace {
// The tolerance is 1e-9 up to a magnitude of 1 and grows with the value above that, for example
// 2e-5 at 20000.
bool sameValue(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// Both maps iterate in id order, so walking them in step pairs equal ids; the size check lets one
// end test serve for both.
bool sameValues(const std::map<long long, double>& a, const std::map<long long, double>& b) {
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !sameValue(i->second, j->second))
            return false;
    return true;
}

bool sameIds(const std::map<long long, double>& a, const std::map<long long, double>& b) {
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first)
            return false;
    return true;
}
} // namespace

// A null filter or a failed query gives empty values, the same as an effect without parameters.
ParameterWatch::Values ParameterWatch::read(tavlo_source_t* filter) {
    ASSERT_APP_THREAD(AppThread::Main);
    Values values;
    DataRef answer = DataRef::created();
    if (!filter || !tavlo_source_query(filter, "vst3_parameters", nullptr, answer.get()))
        return values;
    tavlo_data_array_t* list = tavlo_data_get_array(answer.get(), "parameters");
    for (size_t i = 0; list && i < tavlo_data_array_count(list); ++i) {
        DataRef entry(tavlo_data_array_item(list, i));
        // Hidden parameters are kept, unlike in the editor's rows, so their changes are reported
        // too.
        if (tavlo_data_get_bool(entry.get(), "read_only"))
            continue;
        const long long id = tavlo_data_get_int(entry.get(), "id");
        values.values[id] = tavlo_data_get_double(entry.get(), "current");
        const char* title = tavlo_data_get_string(entry.get(), "title");
        values.titles[id] = title ? title : "";
    }
    if (list)
        tavlo_data_array_release(list);
    return values;
}

std::vector<ParameterChange> ParameterWatch::poll(uint64_t key, tavlo_source_t* filter) {
    auto found = tracks_.find(key);
    Values now = read(filter);
    if (found == tracks_.end() || !sameIds(found->second.settled.values, now.values)) {
        tracks_[key] = {now, now}; // new or another effect: nothing to compare with
        return {};
    }
    Track& track = found->second;
    std::vector<ParameterChange> changes;
    // With 0.2 settled, polls of 0.5, 0.8 and 0.8 report nothing twice, then a single change from
    // 0.2 to 0.8. A value that has returned to 0.2 reports nothing.
    if (sameValues(now.values, track.last.values) &&
        !sameValues(now.values, track.settled.values)) {
        for (const auto& [id, value] : now.values) {
            // The ids were found equal above, so this lookup never inserts an entry.
            const double before = track.settled.values[id];
            if (!sameValue(before, value))
                changes.push_back({id, now.titles[id], before, value});
        }
        track.settled = now;
    }
    track.last = std::move(now);
    return changes;
}

// Calling this after apply() keeps the values just written from coming back out of poll() as a new
// change.
void ParameterWatch::settle(uint64_t key, tavlo_source_t* filter) {
    Values now = read(filter);
    tracks_[key] = {now, now};
}

void ParameterWatch::forget(uint64_t key) {
    tracks_.erase(key);
}

// A refused parameter does not stop the rest from being written; false means at least one failed,
// and an empty list gives true.
bool ParameterWatch::apply(tavlo_source_t* filter, const std::vector<ParameterChange>& changes,
                           bool before) {
    ASSERT_APP_THREAD(AppThread::Main);
    bool ok = true;
    for (const ParameterChange& change : changes) {
        DataRef arguments = DataRef::created();
        tavlo_data_set_int(arguments.get(), "id", change.id);
        tavlo_data_set_double(arguments.get(), "value", before ? change.before : change.after);
        DataRef answer = DataRef::created();
        if (!tavlo_source_query(filter, "vst3_set_parameter", arguments.get(), answer.get()) ||
            !tavlo_data_get_bool(answer.get(), "ok"))
            ok = false;
    }
    return ok;
}

#pragma once
// Source types for the source and filter tests. An input source that only exists, and a filter
// whose private data says what filter_audio does: add its tag to the first sample, or end the
// chain. Both count their destroys.
#include <tavlo/source.h>

#include <atomic>
#include <functional>
#include <string>

struct TestFilter {
    float tag = 0;
    bool endsChain = false;
    std::function<void()> whileFiltering; // runs inside filter_audio
};

inline std::atomic<int> destroyedSources{0};

inline void registerTestSourceTypes() {
    if (tavlo_find_source_info("test_input"))
        return;
    tavlo_source_info input{};
    input.id = "test_input";
    input.type = TAVLO_SOURCE_TYPE_INPUT;
    input.output_flags = TAVLO_SOURCE_AUDIO;
    input.create = [](tavlo_data_t*, tavlo_source_t*) -> void* { return new int(0); };
    input.destroy = [](void* data) {
        delete static_cast<int*>(data);
        ++destroyedSources;
    };
    tavlo_register_source(&input);

    tavlo_source_info filter{};
    filter.id = "test_filter";
    filter.type = TAVLO_SOURCE_TYPE_FILTER;
    filter.output_flags = TAVLO_SOURCE_AUDIO;
    filter.create = [](tavlo_data_t* settings, tavlo_source_t*) -> void* {
        auto* data = new TestFilter;
        data->tag = float(tavlo_data_get_double(settings, "tag"));
        data->endsChain = tavlo_data_get_bool(settings, "ends_chain");
        return data;
    };
    filter.destroy = [](void* data) {
        delete static_cast<TestFilter*>(data);
        ++destroyedSources;
    };
    filter.filter_audio = [](void* data, tavlo_audio_data* audio) -> tavlo_audio_data* {
        auto* filterData = static_cast<TestFilter*>(data);
        if (filterData->whileFiltering)
            filterData->whileFiltering();
        if (filterData->endsChain)
            return nullptr;
        reinterpret_cast<float*>(audio->data[0])[0] += filterData->tag;
        return audio;
    };
    // "tag": the instance's tag (or, without an instance, "no instance"); nothing else known.
    filter.query = [](void* data, const char* request, tavlo_data_t*, tavlo_data_t* answer) {
        if (std::string(request) != "tag")
            return false;
        if (data)
            tavlo_data_set_double(answer, "tag", static_cast<TestFilter*>(data)->tag);
        else
            tavlo_data_set_string(answer, "tag", "no instance");
        return true;
    };
    tavlo_register_source(&filter);
}

inline tavlo_source_t* createTestFilter(const char* name, double tag, bool endsChain = false) {
    tavlo_data_t* settings = tavlo_data_create();
    tavlo_data_set_double(settings, "tag", tag);
    tavlo_data_set_bool(settings, "ends_chain", endsChain);
    tavlo_source_t* filter = tavlo_source_create("test_filter", name, settings);
    tavlo_data_release(settings);
    return filter;
}

inline TestFilter* testFilterData(tavlo_source_t* filter) {
    return static_cast<TestFilter*>(tavlo_source_get_data(filter));
}

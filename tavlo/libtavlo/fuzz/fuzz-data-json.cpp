// Settings files come from disk and may be anything: parse, write back and parse again.
#include <tavlo/base.h>
#include <tavlo/data.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    tavlo_data_t* parsed = tavlo_data_create_from_json(text.c_str());
    if (!parsed)
        return 0;
    char* json = tavlo_data_get_json(parsed);
    tavlo_data_t* again = tavlo_data_create_from_json(json);
    if (!again)
        __builtin_trap(); // what we write must read back
    tavlo_free(json);
    tavlo_data_release(again);
    tavlo_data_release(parsed);
    return 0;
}

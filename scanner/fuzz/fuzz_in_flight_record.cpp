// libFuzzer target for the in-flight record reader: the record ("vst3list.json.loading") is
// outside input, left behind by a scanner that died or written by any program into the
// configuration folder.
#include <cstdint>
#include <string>

#include "fuzz_input_file.h"
#include "scanner/in_flight_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string listPath = fuzzFolder("fuzz_in_flight_record") + "/vst3list.json";
    writeFuzzInput(listPath + ".loading", data, size);
    const InFlightRecord record(listPath);
    for (const std::string& path : record.leftBehind())
        if (path.empty())
            __builtin_trap(); // an empty path is never left behind
    return 0;
}

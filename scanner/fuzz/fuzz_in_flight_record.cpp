// libFuzzer target for the in-flight record reader: the record ("vst3list.json.loading") is
// outside input, left behind by a scanner that died or written by any program into the
// configuration folder.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "scanner/in_flight_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string listPath = [] {
        std::string folder =
            (std::filesystem::temp_directory_path() / "fuzz_in_flight_XXXXXX").string();
        if (!mkdtemp(folder.data()))
            return std::string();
        return folder + "/vst3list.json";
    }();
    if (listPath.empty())
        return 0;
    if (FILE* file = std::fopen((listPath + ".loading").c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const InFlightRecord record(listPath);
    for (const std::string& path : record.leftBehind())
        if (path.empty())
            __builtin_trap(); // an empty path is never left behind
    return 0;
}

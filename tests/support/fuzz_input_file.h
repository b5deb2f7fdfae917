#pragma once
// For fuzz targets of readers that take a path: the fuzzer's input written into a file of the
// process's own, made once per target run in the temporary folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// A folder of this process's own in the temporary folder, named after prefix; "" when none
// can be made.
inline std::string fuzzFolder(const char* prefix) {
    std::string folder =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    return mkdtemp(folder.data()) ? folder : std::string();
}

// Replaces the file at path with the input's bytes.
inline void writeFuzzInput(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

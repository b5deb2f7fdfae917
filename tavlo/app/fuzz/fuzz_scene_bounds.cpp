// libFuzzer target for the scene file's bounds check: it reads any file given as a scene
// (outside input) before the settings reader does, counting its JSON values as it goes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "command_error.h"
#include "scene_bounds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        std::string name =
            (std::filesystem::temp_directory_path() / "fuzz_scene_bounds_XXXXXX").string();
        const int fd = mkstemp(name.data());
        if (fd >= 0)
            close(fd);
        return name;
    }();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    try {
        checkSceneFileBounds(path);
    } catch (const CommandError& error) {
        if (error.exitCode() != exitUsage)
            __builtin_trap(); // a file beyond the bounds is the user's input: exit 2
    }
    return 0;
}

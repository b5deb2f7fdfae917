// libFuzzer target for the scene file's bounds check: it reads any file given as a scene
// (outside input) before the settings reader does, counting its JSON values as it goes.
#include <cstdint>
#include <string>

#include "command_error.h"
#include "fuzz_input_file.h"
#include "scene_bounds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzFolder("fuzz_scene_bounds") + "/scene.json";
    writeFuzzInput(path, data, size);
    try {
        checkSceneFileBounds(path);
    } catch (const CommandError& error) {
        if (error.exitCode() != exitUsage)
            __builtin_trap(); // a file beyond the bounds is the user's input: exit 2
    }
    return 0;
}

// libFuzzer target for the preset-file reader: preset files come from anywhere (downloads,
// shared folders, other hosts).
#include <cstdint>
#include <string>

#include "tavlo/presets/preset_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PresetContents preset;
    std::string error;
    parsePreset(data, size, preset, error);
    return 0;
}

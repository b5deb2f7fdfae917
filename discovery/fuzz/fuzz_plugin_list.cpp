// libFuzzer target for the plug-in list reader: the list file is outside input (any program
// can write into the configuration folder).
#include <cstdint>
#include <string>

#include "discovery/plugin_list_file.h"
#include "discovery/plugin_list_json.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzFolder("fuzz_plugin_list") + "/vst3list.json";
    writeFuzzInput(path, data, size);
    readPluginList(path);
    parsePluginListText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

// libFuzzer target for the plug-in list reader: the list file is outside input (any program
// can write into the configuration folder).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "discovery/plugin_list_file.h"
#include "discovery/plugin_list_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        std::string name =
            (std::filesystem::temp_directory_path() / "fuzz_plugin_list_XXXXXX").string();
        const int fd = mkstemp(name.data());
        if (fd >= 0)
            close(fd);
        return name;
    }();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    readPluginList(path);
    parsePluginListText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

// libFuzzer target for the plug-in list reader: the list file is outside input (any program
// can write into the configuration folder).
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "discovery/plugin_list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_plugin_list_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    readPluginList(path);
    return 0;
}

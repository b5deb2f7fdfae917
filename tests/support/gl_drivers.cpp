/*
 * Collects the names of loaded objects ending in "_dri.so", then reopens each one so that it stays
 * mapped.
 */
#include "gl_drivers.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

void pinLoadedGlDrivers() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* list) {
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.size() > 7 && name.compare(name.size() - 7, 7, "_dri.so") == 0)
                static_cast<std::vector<std::string>*>(list)->push_back(name);
            return 0;
        },
        &drivers);
    // RTLD_NOLOAD only finds objects already loaded; RTLD_NODELETE keeps them through later
    // dlclose calls.
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// The smallest module the host library opens: it gives the launcher tests a real module
// handle, and with it a configuration folder.
#include <tavlo/module.h>

extern "C" {
TAVLO_EXPORT void tavlo_module_set_pointer(tavlo_module_t*) {}
TAVLO_EXPORT uint32_t tavlo_module_ver(void) {
    return LIBTAVLO_API_VER;
}
TAVLO_EXPORT bool tavlo_module_load(void) {
    return true;
}
}

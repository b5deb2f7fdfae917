// A minimal module for the module loader tests. It records the order in which the host calls
// its exports, and registers one source type while it loads.
#include <tavlo/module.h>
#include <tavlo/source.h>

#include <string>

namespace {
std::string calls;
tavlo_module_t* handle = nullptr;

const char* typeName(void*) {
    return "Test module source";
}
} // namespace

extern "C" {

TAVLO_EXPORT const char* test_module_calls(void) {
    return calls.c_str();
}
TAVLO_EXPORT tavlo_module_t* test_module_handle(void) {
    return handle;
}

TAVLO_EXPORT void tavlo_module_set_pointer(tavlo_module_t* module) {
    handle = module;
    calls += "set_pointer;";
}

TAVLO_EXPORT uint32_t tavlo_module_ver(void) {
    calls += "ver;";
#ifdef TEST_MODULE_OLD_API
    return TAVLO_MAKE_VERSION(LIBTAVLO_API_MAJOR_VER - 1, 9, 0);
#else
    return LIBTAVLO_API_VER;
#endif
}

TAVLO_EXPORT void tavlo_module_set_locale(const char* locale) {
    calls += std::string("set_locale ") + locale + ";";
}

TAVLO_EXPORT void tavlo_module_free_locale(void) {
    calls += "free_locale;";
}

TAVLO_EXPORT bool tavlo_module_load(void) {
    calls += "load;";
    tavlo_source_info info{};
    info.id = "test_module_source";
    info.type = TAVLO_SOURCE_TYPE_INPUT;
    info.get_name = typeName;
    tavlo_register_source(&info);
    return true;
}

TAVLO_EXPORT void tavlo_module_unload(void) {
    calls += "unload;";
}

TAVLO_EXPORT const char* tavlo_module_description(void) {
    return "Test module";
}
}

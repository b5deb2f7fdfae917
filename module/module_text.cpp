/*
 * Holds the module's single translation table, which the host's locale exports replace and release
 * and which moduleText reads.
 */
#include "module/module_text.h"

#include <tavlo/module.h>

#include "module/module_state.h"

namespace {
tavlo_text_lookup_t* textLookup = nullptr;
}

const char* moduleText(const char* key) {
    // Starts as the key, which is what the caller gets back when the lookup stores nothing.
    const char* out = key;
    tavlo_text_lookup_get(textLookup, key, &out);
    return out;
}

extern "C" {

TAVLO_EXPORT void tavlo_module_set_locale(const char* locale) {
    if (textLookup)
        tavlo_text_lookup_destroy(textLookup);
    textLookup = tavlo_module_load_locale(orvaneModuleHandle(), "en-US", locale);
}

TAVLO_EXPORT void tavlo_module_free_locale(void) {
    tavlo_text_lookup_destroy(textLookup);
    textLookup = nullptr;
}

TAVLO_EXPORT bool tavlo_module_get_string(const char* key, const char** out) {
    return tavlo_text_lookup_get(textLookup, key, out);
}
}

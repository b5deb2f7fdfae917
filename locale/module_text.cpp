#include "locale/module_text.h"

#include <tavlo/module.h>

#include "module/module_state.h"

namespace {
tavlo_text_lookup_t* textLookup = nullptr;
}

void setModuleLocale(const char* locale) {
    if (textLookup)
        tavlo_text_lookup_destroy(textLookup);
    textLookup = tavlo_module_load_locale(orvaneModuleHandle(), "en-US", locale);
}

void freeModuleLocale() {
    tavlo_text_lookup_destroy(textLookup);
    textLookup = nullptr;
}

bool findModuleText(const char* key, const char** out) {
    return tavlo_text_lookup_get(textLookup, key, out);
}

const char* moduleText(const char* key) {
    const char* out = key;
    findModuleText(key, &out);
    return out;
}

/*
 * Keeps one shared translation lookup, replaced on each locale change, and answers text queries
 * from it, with the key itself standing in where no translation is found.
 */
#include "locale/module_text.h"

#include <tavlo/module.h>

namespace {
tavlo_text_lookup_t* textLookup = nullptr;
}

void setModuleLocale(tavlo_module_t* module, const char* locale) {
    if (textLookup)
        tavlo_text_lookup_destroy(textLookup);
    textLookup = tavlo_module_load_locale(module, "en-US", locale);
}

void freeModuleLocale() {
    tavlo_text_lookup_destroy(textLookup);
    textLookup = nullptr;
}

bool findModuleText(const char* key, const char** out) {
    return tavlo_text_lookup_get(textLookup, key, out);
}

const char* moduleText(const char* key) {
    // Preset to the key, so a failed lookup needs no branch.
    const char* out = key;
    findModuleText(key, &out);
    return out;
}

#pragma once
// The module's translations. Set and freed on the host thread that calls the locale exports
// (the host sets the locale before load and frees it after unload); read from any thread.

#include <tavlo/module.h>

// Destroys the current lookup, if any, and loads locale over the "en-US" fallback from the
// data folder of module (the module's handle, passed down by its entry point).
void setModuleLocale(tavlo_module_t* module, const char* locale);
// Destroys the lookup; texts are the keys themselves afterwards.
void freeModuleLocale();
// True with *out set when key has a translation.
bool findModuleText(const char* key, const char** out);
// User-visible text for key: the translation, or the key itself when there is none.
const char* moduleText(const char* key);

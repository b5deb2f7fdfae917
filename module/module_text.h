#pragma once
// The module's translations. Any thread may read; set and free run on the host's thread that
// calls the locale exports (never concurrently with readers in practice: the host sets the
// locale before load and frees it after unload).

// User-visible text for key: the translation, or the key itself when there is none.
const char* moduleText(const char* key);

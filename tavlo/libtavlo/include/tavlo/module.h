#pragma once
/* Modules (shared libraries the application loads), their configuration folder and locale. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "export.h"

TAVLO_BEGIN_C

typedef struct tavlo_module tavlo_module_t;
typedef struct tavlo_text_lookup tavlo_text_lookup_t;

/* ---- what a module exports (C linkage, exact names) ------------------------------------- *
 *   void        tavlo_module_set_pointer(tavlo_module_t *module);   required
 *   uint32_t    tavlo_module_ver(void);                             required
 *   bool        tavlo_module_load(void);                            required
 *   void        tavlo_module_unload(void);
 *   void        tavlo_module_set_locale(const char *locale);
 *   void        tavlo_module_free_locale(void);
 *   bool        tavlo_module_get_string(const char *key, const char **out);
 *   const char *tavlo_module_description(void);
 *   const char *tavlo_module_name(void);
 */

/* ---- what a module may ask -------------------------------------------------------------- */
/* New path (tavlo_free) of file in the module's configuration folder, or of the folder itself
 * for a NULL file: $XDG_CONFIG_HOME/tavlo/plugin_config/<module>/ (XDG_CONFIG_HOME defaults
 * to $HOME/.config). The folder is not created. */
TAVLO_EXPORT char* tavlo_module_get_config_path(tavlo_module_t* module, const char* file);
/* New path (tavlo_free) of the user's configuration folder, the one rule for every file the
 * application and its modules keep (module folders, the log): an absolute $XDG_CONFIG_HOME,
 * else $HOME/.config for a non-empty HOME, else the account's home folder (passwd) + /.config.
 * NULL when none of these is known. Any thread. */
TAVLO_EXPORT char* tavlo_get_config_home(void);
/* New path (tavlo_free) of file in the module's data folder. */
TAVLO_EXPORT char* tavlo_module_get_data_path(tavlo_module_t* module, const char* file);
/* Loads <data>/locale/<default_locale>.ini, then <locale>.ini over it. NULL when neither
 * file exists. */
TAVLO_EXPORT tavlo_text_lookup_t*
tavlo_module_load_locale(tavlo_module_t* module, const char* default_locale, const char* locale);
TAVLO_EXPORT const char* tavlo_get_module_name(const tavlo_module_t* module);

/* ---- text lookup: INI-style files of key="text" lines ----------------------------------- */
TAVLO_EXPORT tavlo_text_lookup_t* tavlo_text_lookup_create(const char* path);
/* Adds a file over the existing texts; false when it cannot be read. */
TAVLO_EXPORT bool tavlo_text_lookup_add(tavlo_text_lookup_t* lookup, const char* path);
TAVLO_EXPORT void tavlo_text_lookup_destroy(tavlo_text_lookup_t* lookup);
/* True with *out set (owned by the lookup) when key has a text. NULL lookup: false. */
TAVLO_EXPORT bool tavlo_text_lookup_get(tavlo_text_lookup_t* lookup, const char* key,
                                        const char** out);

/* ---- application side ------------------------------------------------------------------- */
enum tavlo_module_result {
    TAVLO_MODULE_SUCCESS = 0,
    TAVLO_MODULE_ERROR = -1,
    TAVLO_MODULE_FILE_NOT_FOUND = -2,
    TAVLO_MODULE_MISSING_EXPORTS = -3,
    TAVLO_MODULE_INCOMPATIBLE_VER = -4,
};

/* dlopens path and calls set_pointer, ver (refusing a major version other than ours) and
 * set_locale, in that order. data_path is the module's data folder (locale files). */
TAVLO_EXPORT int tavlo_open_module(tavlo_module_t** module, const char* path,
                                   const char* data_path);
/* Calls the module's load; false (and the module counts as not loaded) when it declines. */
TAVLO_EXPORT bool tavlo_init_module(tavlo_module_t* module);
TAVLO_EXPORT bool tavlo_module_is_loaded(const tavlo_module_t* module);
TAVLO_EXPORT const char* tavlo_get_module_file_name(const tavlo_module_t* module);
TAVLO_EXPORT const char* tavlo_get_module_description(const tavlo_module_t* module);
/* Every opened module, in opening order, until callback returns false. */
TAVLO_EXPORT void tavlo_enum_modules(bool (*callback)(void* param, tavlo_module_t* module),
                                     void* param);
/* Locale of the application (default "en-US"); set before opening modules. */
TAVLO_EXPORT void tavlo_set_locale(const char* locale);
TAVLO_EXPORT const char* tavlo_get_locale(void);
/* Calls unload (loaded modules), free_locale, dlclose for every module, newest first. */
TAVLO_EXPORT void tavlo_unload_modules(void);

TAVLO_END_C

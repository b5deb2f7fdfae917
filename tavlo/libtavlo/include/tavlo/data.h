#pragma once
/* Settings data: reference-counted JSON objects and arrays.
 *
 * Reference counts are atomic, so a reference may be taken and released on any thread. The
 * contents are not locked: one object is read and written by one thread at a time (the host
 * hands a filter's settings to the settings thread and to the UI thread in turn). Keys keep
 * their insertion order when written as JSON. Reading a missing key gives "", 0, false or
 * NULL. Texts returned by the getters belong to the object and stay valid until that key is
 * set again or the object is freed. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "export.h"

TAVLO_BEGIN_C

typedef struct tavlo_data tavlo_data_t;
typedef struct tavlo_data_array tavlo_data_array_t;

TAVLO_EXPORT tavlo_data_t* tavlo_data_create(void);
/* Parses JSON text (comments and trailing commas accepted); NULL when invalid or not an
 * object. */
TAVLO_EXPORT tavlo_data_t* tavlo_data_create_from_json(const char* json);
TAVLO_EXPORT tavlo_data_t* tavlo_data_create_from_json_file(const char* path);
/* Reads path; when it is missing or does not parse, reads path + "." + backup_ext. NULL when
 * neither gives an object. */
TAVLO_EXPORT tavlo_data_t* tavlo_data_create_from_json_file_safe(const char* path,
                                                                 const char* backup_ext);
TAVLO_EXPORT void tavlo_data_addref(tavlo_data_t* data);
TAVLO_EXPORT void tavlo_data_release(tavlo_data_t* data);

/* New JSON text (tavlo_free). Pretty-printed. */
TAVLO_EXPORT char* tavlo_data_get_json(tavlo_data_t* data);
TAVLO_EXPORT bool tavlo_data_save_json(tavlo_data_t* data, const char* path);
/* Writes path + "." + temp_ext, flushes it to disk, moves an existing file at path to
 * path + "." + backup_ext, then renames the temporary file onto path. A crash at any point
 * leaves either the old or the new file (or the backup) whole. */
TAVLO_EXPORT bool tavlo_data_save_json_safe(tavlo_data_t* data, const char* path,
                                            const char* temp_ext, const char* backup_ext);

/* Replaces the contents of data with a deep copy of the contents of source. */
TAVLO_EXPORT void tavlo_data_apply(tavlo_data_t* target, tavlo_data_t* source);
TAVLO_EXPORT void tavlo_data_erase(tavlo_data_t* data, const char* name);
TAVLO_EXPORT bool tavlo_data_has_user_value(tavlo_data_t* data, const char* name);

TAVLO_EXPORT void tavlo_data_set_string(tavlo_data_t* data, const char* name, const char* val);
TAVLO_EXPORT void tavlo_data_set_int(tavlo_data_t* data, const char* name, long long val);
TAVLO_EXPORT void tavlo_data_set_double(tavlo_data_t* data, const char* name, double val);
TAVLO_EXPORT void tavlo_data_set_bool(tavlo_data_t* data, const char* name, bool val);
/* The object or array is shared (a reference is taken), not copied. */
TAVLO_EXPORT void tavlo_data_set_obj(tavlo_data_t* data, const char* name, tavlo_data_t* obj);
TAVLO_EXPORT void tavlo_data_set_array(tavlo_data_t* data, const char* name,
                                       tavlo_data_array_t* array);

TAVLO_EXPORT const char* tavlo_data_get_string(tavlo_data_t* data, const char* name);
TAVLO_EXPORT long long tavlo_data_get_int(tavlo_data_t* data, const char* name);
TAVLO_EXPORT double tavlo_data_get_double(tavlo_data_t* data, const char* name);
TAVLO_EXPORT bool tavlo_data_get_bool(tavlo_data_t* data, const char* name);
/* New references (release them), or NULL. */
TAVLO_EXPORT tavlo_data_t* tavlo_data_get_obj(tavlo_data_t* data, const char* name);
TAVLO_EXPORT tavlo_data_array_t* tavlo_data_get_array(tavlo_data_t* data, const char* name);

TAVLO_EXPORT tavlo_data_array_t* tavlo_data_array_create(void);
TAVLO_EXPORT void tavlo_data_array_addref(tavlo_data_array_t* array);
TAVLO_EXPORT void tavlo_data_array_release(tavlo_data_array_t* array);
TAVLO_EXPORT size_t tavlo_data_array_count(tavlo_data_array_t* array);
/* New reference (release it), or NULL past the end. */
TAVLO_EXPORT tavlo_data_t* tavlo_data_array_item(tavlo_data_array_t* array, size_t idx);
/* Shares the object (takes a reference); returns its index. */
TAVLO_EXPORT size_t tavlo_data_array_push_back(tavlo_data_array_t* array, tavlo_data_t* obj);

TAVLO_END_C

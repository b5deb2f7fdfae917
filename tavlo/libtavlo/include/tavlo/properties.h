#pragma once
/* Property sheets as a data model: lists, buttons, info texts. Built, shown and used on the
 * UI thread only. The front end (Qt) renders a sheet and calls back into it. */
#include <stdbool.h>
#include <stddef.h>

#include "data.h"
#include "export.h"
#include "source.h"

TAVLO_BEGIN_C

typedef struct tavlo_property tavlo_property_t;

enum tavlo_property_type {
    TAVLO_PROPERTY_INVALID = 0,
    TAVLO_PROPERTY_BOOL,
    TAVLO_PROPERTY_INT,
    TAVLO_PROPERTY_FLOAT,
    TAVLO_PROPERTY_TEXT,
    TAVLO_PROPERTY_PATH,
    TAVLO_PROPERTY_LIST,
    TAVLO_PROPERTY_COLOR,
    TAVLO_PROPERTY_BUTTON,
};

enum tavlo_combo_type {
    TAVLO_COMBO_TYPE_INVALID = 0,
    TAVLO_COMBO_TYPE_EDITABLE,
    TAVLO_COMBO_TYPE_LIST,
};

enum tavlo_combo_format {
    TAVLO_COMBO_FORMAT_INVALID = 0,
    TAVLO_COMBO_FORMAT_INT,
    TAVLO_COMBO_FORMAT_FLOAT,
    TAVLO_COMBO_FORMAT_STRING,
};

enum tavlo_text_type {
    TAVLO_TEXT_DEFAULT = 0,
    TAVLO_TEXT_PASSWORD,
    TAVLO_TEXT_MULTILINE,
    TAVLO_TEXT_INFO,
};

enum tavlo_text_info_type {
    TAVLO_TEXT_INFO_NORMAL = 0,
    TAVLO_TEXT_INFO_WARNING,
    TAVLO_TEXT_INFO_ERROR,
};

/* Button: true asks the front end to redraw the sheet. data is the button's private pointer,
 * or the source's data when the button was added without one. */
typedef bool (*tavlo_property_clicked_t)(tavlo_properties_t* props, tavlo_property_t* property,
                                         void* data);
/* Modified: runs when settings are applied to a fresh sheet and whenever the user changes the
 * property; true asks the front end to redraw the sheet. */
typedef bool (*tavlo_property_modified2_t)(void* priv, tavlo_properties_t* props,
                                           tavlo_property_t* property, tavlo_data_t* settings);

TAVLO_EXPORT tavlo_properties_t* tavlo_properties_create(void);
TAVLO_EXPORT void tavlo_properties_destroy(tavlo_properties_t* props);
/* The source's data, handed to buttons added without a private pointer (set by
 * tavlo_source_properties). */
TAVLO_EXPORT void tavlo_properties_set_source_data(tavlo_properties_t* props, void* data);

TAVLO_EXPORT tavlo_property_t* tavlo_properties_add_list(tavlo_properties_t* props,
                                                         const char* name, const char* description,
                                                         enum tavlo_combo_type type,
                                                         enum tavlo_combo_format format);
TAVLO_EXPORT tavlo_property_t* tavlo_properties_add_button2(tavlo_properties_t* props,
                                                            const char* name, const char* text,
                                                            tavlo_property_clicked_t callback,
                                                            void* priv);
TAVLO_EXPORT tavlo_property_t* tavlo_properties_add_text(tavlo_properties_t* props,
                                                         const char* name, const char* description,
                                                         enum tavlo_text_type type);
TAVLO_EXPORT tavlo_property_t* tavlo_properties_get(tavlo_properties_t* props, const char* name);
TAVLO_EXPORT void tavlo_properties_remove_by_name(tavlo_properties_t* props, const char* name);
/* Iteration in insertion order. */
TAVLO_EXPORT tavlo_property_t* tavlo_properties_first(tavlo_properties_t* props);
TAVLO_EXPORT bool tavlo_property_next(tavlo_property_t** property);
TAVLO_EXPORT size_t tavlo_properties_count(tavlo_properties_t* props);

TAVLO_EXPORT const char* tavlo_property_name(tavlo_property_t* p);
TAVLO_EXPORT const char* tavlo_property_description(tavlo_property_t* p);
TAVLO_EXPORT enum tavlo_property_type tavlo_property_get_type(tavlo_property_t* p);
TAVLO_EXPORT void tavlo_property_set_visible(tavlo_property_t* p, bool visible);
TAVLO_EXPORT bool tavlo_property_visible(tavlo_property_t* p);
TAVLO_EXPORT void tavlo_property_set_enabled(tavlo_property_t* p, bool enabled);
TAVLO_EXPORT bool tavlo_property_enabled(tavlo_property_t* p);
TAVLO_EXPORT void tavlo_property_set_modified_callback2(tavlo_property_t* p,
                                                        tavlo_property_modified2_t modified,
                                                        void* priv);

TAVLO_EXPORT size_t tavlo_property_list_add_string(tavlo_property_t* p, const char* name,
                                                   const char* value);
TAVLO_EXPORT void tavlo_property_list_clear(tavlo_property_t* p);
TAVLO_EXPORT size_t tavlo_property_list_item_count(tavlo_property_t* p);
TAVLO_EXPORT const char* tavlo_property_list_item_name(tavlo_property_t* p, size_t idx);
TAVLO_EXPORT const char* tavlo_property_list_item_string(tavlo_property_t* p, size_t idx);
TAVLO_EXPORT enum tavlo_combo_type tavlo_property_list_type(tavlo_property_t* p);
TAVLO_EXPORT enum tavlo_combo_format tavlo_property_list_format(tavlo_property_t* p);

TAVLO_EXPORT void tavlo_property_text_set_info_type(tavlo_property_t* p,
                                                    enum tavlo_text_info_type type);
TAVLO_EXPORT enum tavlo_text_type tavlo_property_text_type(tavlo_property_t* p);
TAVLO_EXPORT enum tavlo_text_info_type tavlo_property_text_info_type(tavlo_property_t* p);

/* Front end: press a button / report a change / apply settings to a fresh sheet (runs every
 * modified callback in order). Each returns true when the sheet should be redrawn. */
TAVLO_EXPORT bool tavlo_property_button_clicked(tavlo_property_t* p, void* source_data);
TAVLO_EXPORT bool tavlo_property_modified(tavlo_property_t* p, tavlo_data_t* settings);
TAVLO_EXPORT bool tavlo_properties_apply_settings(tavlo_properties_t* props,
                                                  tavlo_data_t* settings);

TAVLO_END_C

#pragma once
/* Source types, sources, filters and their chains.
 *
 * Threads, as the application drives them: every input source delivers audio on a thread of
 * its own (tavlo_source_output_audio); the video thread calls tavlo_video_tick; create, update,
 * save and destroy of filters run on the settings thread; property sheets are built on the
 * UI (Qt main) thread. The library guarantees what a module relies on:
 *  - a filter removed from its chain is no longer inside its filter_audio once
 *    tavlo_source_filter_remove has returned, and destroy runs only after removal;
 *  - no audio capture callback runs after tavlo_source_remove_audio_capture_callback returned.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "audio.h"
#include "data.h"
#include "export.h"

TAVLO_BEGIN_C

typedef struct tavlo_source tavlo_source_t;
typedef struct tavlo_weak_source tavlo_weak_source_t;
typedef struct tavlo_properties tavlo_properties_t;

enum tavlo_source_type {
    TAVLO_SOURCE_TYPE_INPUT = 0,
    TAVLO_SOURCE_TYPE_FILTER = 1,
    TAVLO_SOURCE_TYPE_TRANSITION = 2,
    TAVLO_SOURCE_TYPE_SCENE = 3,
};

/* Output flags */
#define TAVLO_SOURCE_VIDEO (1u << 0)
#define TAVLO_SOURCE_AUDIO (1u << 1)

typedef void (*tavlo_source_enum_proc_t)(tavlo_source_t* parent, tavlo_source_t* child,
                                         void* param);

/* A source type. Zero-fill it and set what the type offers; unset callbacks are skipped. */
struct tavlo_source_info {
    const char* id;
    enum tavlo_source_type type;
    uint32_t output_flags;

    const char* (*get_name)(void* type_data);
    /* settings thread */
    void* (*create)(tavlo_data_t* settings, tavlo_source_t* source);
    void (*destroy)(void* data);
    void (*get_defaults)(tavlo_data_t* settings);
    /* UI thread */
    tavlo_properties_t* (*get_properties)(void* data);
    /* settings thread */
    void (*update)(void* data, tavlo_data_t* settings);
    void (*activate)(void* data);
    void (*deactivate)(void* data);
    void (*show)(void* data);
    void (*hide)(void* data);
    /* video thread */
    void (*video_tick)(void* data, float seconds);
    void (*video_render)(void* data, void* effect);
    void* (*filter_video)(void* data, void* frame);
    /* audio thread of the filtered source; NULL means nothing to hand on this time */
    struct tavlo_audio_data* (*filter_audio)(void* data, struct tavlo_audio_data* audio);
    void (*enum_active_sources)(void* data, tavlo_source_enum_proc_t enum_callback, void* param);
    /* settings thread */
    void (*save)(void* data, tavlo_data_t* settings);
    void (*load)(void* data, tavlo_data_t* settings);

    void* type_data;
    void (*free_type_data)(void* type_data);

    /* UI thread. Answers a named request of the application (a command line, a script) about
     * one instance (data) or, with data NULL, about the type itself: reads what it needs from
     * arguments (may be NULL) and writes the answer into answer. False when the type does not
     * know the request. Requests and their keys are the type's own, documented by it. */
    bool (*query)(void* data, const char* request, tavlo_data_t* arguments, tavlo_data_t* answer);
};

/* Registers a source type; size is sizeof(struct tavlo_source_info) as the caller knows it,
 * so that older callers with a shorter record still work. A second type with the same id is
 * refused with an error line. */
TAVLO_EXPORT void tavlo_register_source_s(const struct tavlo_source_info* info, size_t size);
#define tavlo_register_source(info) tavlo_register_source_s(info, sizeof(struct tavlo_source_info))

/* Registered types: id of the idx-th type of any kind, false past the end. */
TAVLO_EXPORT bool tavlo_enum_source_types(size_t idx, const char** id);
TAVLO_EXPORT const struct tavlo_source_info* tavlo_find_source_info(const char* id);

/* ---- sources: creation and references --------------------------------------------------- */
/* Creates a source (or filter) of a registered type with a copy of settings (may be NULL).
 * Runs the type's create on the calling thread. A strong reference (count 1) is returned, or
 * NULL for an unknown type or a failed create. Input sources are listed by name; filters
 * are not. */
TAVLO_EXPORT tavlo_source_t* tavlo_source_create(const char* id, const char* name,
                                                 tavlo_data_t* settings);
/* Strong references: get_ref gives NULL for NULL or for a source being destroyed. The last
 * release removes the source from the name list, then (filters) from its parent's chain,
 * then runs destroy on the releasing thread. */
TAVLO_EXPORT tavlo_source_t* tavlo_source_get_ref(tavlo_source_t* source);
TAVLO_EXPORT void tavlo_source_release(tavlo_source_t* source);
TAVLO_EXPORT long tavlo_source_refcount(const tavlo_source_t* source);

TAVLO_EXPORT tavlo_weak_source_t* tavlo_source_get_weak_source(tavlo_source_t* source);
TAVLO_EXPORT void tavlo_weak_source_addref(tavlo_weak_source_t* weak);
TAVLO_EXPORT void tavlo_weak_source_release(tavlo_weak_source_t* weak);
/* A strong reference, or NULL once the source is gone. */
TAVLO_EXPORT tavlo_source_t* tavlo_weak_source_get_source(tavlo_weak_source_t* weak);

/* A strong reference to the input source of that name, or NULL. */
TAVLO_EXPORT tavlo_source_t* tavlo_get_source_by_name(const char* name);
/* Calls enum_proc for every input source, in creation order, until it returns false. The
 * source pointers are valid during the call only. */
TAVLO_EXPORT void tavlo_enum_sources(bool (*enum_proc)(void* param, tavlo_source_t* source),
                                     void* param);

/* ---- sources: what a module may ask ----------------------------------------------------- */
TAVLO_EXPORT const char* tavlo_source_get_name(const tavlo_source_t* source);
/* Settings thread: gives the source a new name. A text that get_name returned earlier stays
 * valid until the source is destroyed. */
TAVLO_EXPORT void tavlo_source_set_name(tavlo_source_t* source, const char* name);
TAVLO_EXPORT const char* tavlo_source_get_id(const tavlo_source_t* source);
TAVLO_EXPORT enum tavlo_source_type tavlo_source_get_type(const tavlo_source_t* source);
TAVLO_EXPORT uint32_t tavlo_source_get_output_flags(const tavlo_source_t* source);
/* The source's private data (what create returned). */
TAVLO_EXPORT void* tavlo_source_get_data(const tavlo_source_t* source);
/* New reference to the settings (release it). */
TAVLO_EXPORT tavlo_data_t* tavlo_source_get_settings(tavlo_source_t* source);
/* The source a filter is attached to, or NULL; no reference is taken. */
TAVLO_EXPORT tavlo_source_t* tavlo_filter_get_parent(const tavlo_source_t* filter);
/* Asks the application to rebuild this source's property sheet (any thread; the handler
 * decides where the rebuild runs). */
TAVLO_EXPORT void tavlo_source_update_properties(tavlo_source_t* source);

typedef void (*tavlo_source_audio_capture_t)(void* param, tavlo_source_t* source,
                                             const struct tavlo_audio_data* audio, bool muted);
/* Capture callbacks receive a source's audio after its filter chain, on its audio thread. */
TAVLO_EXPORT void tavlo_source_add_audio_capture_callback(tavlo_source_t* source,
                                                          tavlo_source_audio_capture_t callback,
                                                          void* param);
TAVLO_EXPORT void tavlo_source_remove_audio_capture_callback(tavlo_source_t* source,
                                                             tavlo_source_audio_capture_t callback,
                                                             void* param);

/* ---- application side: driving sources -------------------------------------------------- */
/* Applies settings (merged into the source's own) and runs update on the calling thread. */
TAVLO_EXPORT void tavlo_source_update(tavlo_source_t* source, tavlo_data_t* settings);
/* Runs the type's save into the source's settings, then returns a new reference to them. */
TAVLO_EXPORT tavlo_data_t* tavlo_source_save(tavlo_source_t* source);
/* Runs the type's get_properties; NULL when the type has none. */
TAVLO_EXPORT tavlo_properties_t* tavlo_source_properties(tavlo_source_t* source);
/* UI thread: the type's query for this instance (see tavlo_source_info.query); false when the
 * type has no query or does not know the request. */
TAVLO_EXPORT bool tavlo_source_query(tavlo_source_t* source, const char* request,
                                     tavlo_data_t* arguments, tavlo_data_t* answer);
/* UI thread: the same for the type of that id, without an instance (data NULL). */
TAVLO_EXPORT bool tavlo_source_type_query(const char* id, const char* request,
                                          tavlo_data_t* arguments, tavlo_data_t* answer);
/* Any thread: nanoseconds the filter's filter_audio has run so far, summed over every packet
 * (0 for a source that is not a filter or has not run); for load figures. */
TAVLO_EXPORT uint64_t tavlo_filter_audio_ns(const tavlo_source_t* filter);
TAVLO_EXPORT void tavlo_source_set_muted(tavlo_source_t* source, bool muted);
TAVLO_EXPORT bool tavlo_source_muted(const tavlo_source_t* source);

/* Filter chains: add takes a reference to the filter, remove drops it (after the chain no
 * longer runs it). */
TAVLO_EXPORT void tavlo_source_filter_add(tavlo_source_t* source, tavlo_source_t* filter);
TAVLO_EXPORT void tavlo_source_filter_remove(tavlo_source_t* source, tavlo_source_t* filter);
/* Calls callback for every filter of the chain in order (no references taken). */
TAVLO_EXPORT void tavlo_source_enum_filters(tavlo_source_t* source,
                                            tavlo_source_enum_proc_t callback, void* param);
TAVLO_EXPORT size_t tavlo_source_filter_count(tavlo_source_t* source);

/* An input source's audio thread hands one packet (output format) to the library: the packet
 * runs through the filter chain (a filter returning NULL ends the chain for this packet) and
 * what comes out goes to the capture callbacks. Returns the filtered packet or NULL. */
TAVLO_EXPORT const struct tavlo_audio_data*
tavlo_source_output_audio(tavlo_source_t* source, struct tavlo_audio_data* audio);

/* Video thread: video_tick of every source and every filter. */
TAVLO_EXPORT void tavlo_video_tick(float seconds);

/* Where tavlo_source_update_properties requests go (the application's UI). */
typedef void (*tavlo_update_properties_handler_t)(tavlo_source_t* source, void* param);
TAVLO_EXPORT void tavlo_set_update_properties_handler(tavlo_update_properties_handler_t handler,
                                                      void* param);

TAVLO_END_C

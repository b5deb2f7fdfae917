#pragma once
/* Audio packets, the output description, the resampler and a growable float array. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "export.h"

TAVLO_BEGIN_C

#define TAVLO_MAX_AUDIO_CHANNELS 8
#define TAVLO_MAX_AUDIO_PLANES 8

enum tavlo_speaker_layout {
    TAVLO_SPEAKERS_UNKNOWN = 0,
    TAVLO_SPEAKERS_MONO = 1,
    TAVLO_SPEAKERS_STEREO = 2,
    TAVLO_SPEAKERS_2POINT1 = 3,
    TAVLO_SPEAKERS_4POINT0 = 4,
    TAVLO_SPEAKERS_4POINT1 = 5,
    TAVLO_SPEAKERS_5POINT1 = 6,
    TAVLO_SPEAKERS_7POINT1 = 8,
};

enum tavlo_audio_format {
    TAVLO_AUDIO_FORMAT_UNKNOWN = 0,
    TAVLO_AUDIO_FORMAT_U8BIT = 1,
    TAVLO_AUDIO_FORMAT_16BIT = 2,
    TAVLO_AUDIO_FORMAT_32BIT = 3,
    TAVLO_AUDIO_FORMAT_FLOAT = 4,
    TAVLO_AUDIO_FORMAT_U8BIT_PLANAR = 5,
    TAVLO_AUDIO_FORMAT_16BIT_PLANAR = 6,
    TAVLO_AUDIO_FORMAT_32BIT_PLANAR = 7,
    TAVLO_AUDIO_FORMAT_FLOAT_PLANAR = 8,
};

/* Channels of a layout (0 for unknown), and the layout used for a channel count (unknown for
 * counts without one, such as 7). */
TAVLO_EXPORT uint32_t tavlo_speaker_layout_channels(enum tavlo_speaker_layout layout);
TAVLO_EXPORT enum tavlo_speaker_layout tavlo_speaker_layout_for_channels(uint32_t channels);

/* One packet of planar 32-bit float audio in the output format: data[c] for c below the
 * output channel count, frames samples each; timestamp in nanoseconds. */
struct tavlo_audio_data {
    uint8_t* data[TAVLO_MAX_AUDIO_PLANES];
    uint32_t frames;
    uint64_t timestamp;
};

/* ---- output description (set by the application before sources run) -------------------- */
struct tavlo_audio_output_info {
    const char* name;
    uint32_t samples_per_sec;
    enum tavlo_audio_format format; /* always TAVLO_AUDIO_FORMAT_FLOAT_PLANAR */
    enum tavlo_speaker_layout speakers;
};

typedef struct tavlo_audio tavlo_audio_t;

/* Application side: sets the output rate and layout. Call before creating sources. */
TAVLO_EXPORT bool tavlo_reset_audio(uint32_t samples_per_sec, enum tavlo_speaker_layout speakers);
TAVLO_EXPORT tavlo_audio_t* tavlo_get_audio(void);
TAVLO_EXPORT size_t tavlo_audio_output_channels(const tavlo_audio_t* audio);
TAVLO_EXPORT uint32_t tavlo_audio_output_sample_rate(const tavlo_audio_t* audio);
TAVLO_EXPORT const struct tavlo_audio_output_info*
tavlo_audio_output_info(const tavlo_audio_t* audio);

/* ---- resampler (sample rate, format and channel layout conversion) ---------------------- */
struct tavlo_resample_info {
    uint32_t samples_per_sec;
    enum tavlo_audio_format format;
    enum tavlo_speaker_layout speakers;
};

typedef struct tavlo_resampler tavlo_resampler_t;

/* NULL when the conversion cannot be set up (unknown layout, unsupported format). */
TAVLO_EXPORT tavlo_resampler_t* tavlo_resampler_create(const struct tavlo_resample_info* dst,
                                                       const struct tavlo_resample_info* src);
TAVLO_EXPORT void tavlo_resampler_destroy(tavlo_resampler_t* resampler);
/* Converts in_frames frames of input planes (one per source channel for planar formats).
 * output receives plane pointers owned by the resampler, valid until the next call;
 * out_frames the number of frames; ts_offset (may be NULL) the resampler's delay in ns.
 * False on failure. */
TAVLO_EXPORT bool tavlo_resampler_resample(tavlo_resampler_t* resampler,
                                           uint8_t* output[TAVLO_MAX_AUDIO_PLANES],
                                           uint32_t* out_frames, uint64_t* ts_offset,
                                           const uint8_t* const input[TAVLO_MAX_AUDIO_PLANES],
                                           uint32_t in_frames);

/* ---- growable float array --------------------------------------------------------------- */
struct tavlo_float_array {
    float* array;
    size_t num;
    size_t capacity;
};

TAVLO_EXPORT void tavlo_float_array_init(struct tavlo_float_array* array);
TAVLO_EXPORT void tavlo_float_array_free(struct tavlo_float_array* array);
/* Resizes to size elements: capacity grows to max(2 * capacity, size), new elements are
 * zeroed, shrinking only lowers num. */
TAVLO_EXPORT void tavlo_float_array_resize(struct tavlo_float_array* array, size_t size);

TAVLO_END_C

// The audio output description: sample rate and speaker layout of the mix. The application
// sets it on its main thread before sources run; everyone reads it afterwards.
#include <tavlo/audio.h>
#include <tavlo/base.h>

#include "speaker-layouts.h"

// Holds the one process-wide description of the mix and translates between speaker layouts and
// channel counts. tavlo_reset_audio checks a request and stores rate, layout and channel count
// together, so that the three agree. tavlo_get_audio hands out the address of that same static
// object, so a pointer obtained earlier shows later changes and is not freed. There is no lock: a
// reset has to be finished before other threads read.
struct tavlo_audio {
    struct tavlo_audio_output_info info;
    size_t channels;
};

namespace {
// The trailing channel count must match the stereo layout by hand, since nothing derives it until
// the first reset.
tavlo_audio outputAudio{{"Audio", 48000, TAVLO_AUDIO_FORMAT_FLOAT_PLANAR, TAVLO_SPEAKERS_STEREO},
                        2};
} // namespace

namespace tavlo {
// Zero stands for an unknown layout; tavlo_reset_audio relies on that to refuse it.
uint32_t channelsOfLayout(int layout) {
    switch (layout) {
    case TAVLO_SPEAKERS_MONO:
        return 1;
    case TAVLO_SPEAKERS_STEREO:
        return 2;
    case TAVLO_SPEAKERS_2POINT1:
        return 3;
    case TAVLO_SPEAKERS_4POINT0:
        return 4;
    case TAVLO_SPEAKERS_4POINT1:
        return 5;
    case TAVLO_SPEAKERS_5POINT1:
        return 6;
    case 7:
        return 7;
    case TAVLO_SPEAKERS_7POINT1:
        return 8;
    default:
        return 0;
    }
}
} // namespace tavlo

extern "C" {

uint32_t tavlo_speaker_layout_channels(enum tavlo_speaker_layout layout) {
    return tavlo::channelsOfLayout(layout);
}

// Inverse of channelsOfLayout except for 7, which maps to unknown here although layout 7 counts 7
// channels there.
enum tavlo_speaker_layout tavlo_speaker_layout_for_channels(uint32_t channels) {
    switch (channels) {
    case 1:
        return TAVLO_SPEAKERS_MONO;
    case 2:
        return TAVLO_SPEAKERS_STEREO;
    case 3:
        return TAVLO_SPEAKERS_2POINT1;
    case 4:
        return TAVLO_SPEAKERS_4POINT0;
    case 5:
        return TAVLO_SPEAKERS_4POINT1;
    case 6:
        return TAVLO_SPEAKERS_5POINT1;
    case 8:
        return TAVLO_SPEAKERS_7POINT1;
    default:
        return TAVLO_SPEAKERS_UNKNOWN;
    }
}

bool tavlo_reset_audio(uint32_t samples_per_sec, enum tavlo_speaker_layout speakers) {
    uint32_t channels = tavlo::channelsOfLayout(speakers);
    // Only the named layouts describe an output; 7 channels have no speaker positions.
    if (!samples_per_sec || !channels || channels == 7) {
        tavlo_log(TAVLO_LOG_ERROR, "Audio output %u Hz with layout %d is not supported",
                  samples_per_sec, int(speakers));
        // Nothing has been written yet, so a refused request leaves the previous output in force.
        return false;
    }
    outputAudio.info.samples_per_sec = samples_per_sec;
    outputAudio.info.speakers = speakers;
    outputAudio.channels = channels;
    return true;
}

tavlo_audio_t* tavlo_get_audio(void) {
    return &outputAudio;
}

size_t tavlo_audio_output_channels(const tavlo_audio_t* audio) {
    return audio ? audio->channels : 0;
}

uint32_t tavlo_audio_output_sample_rate(const tavlo_audio_t* audio) {
    return audio ? audio->info.samples_per_sec : 0;
}

const struct tavlo_audio_output_info* tavlo_audio_output_info(const tavlo_audio_t* audio) {
    return audio ? &audio->info : nullptr;
}

} // extern "C"

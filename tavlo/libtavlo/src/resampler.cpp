// Sample-rate, sample-format and channel-layout conversion on libswresample. One resampler is
// used by one thread at a time (the filter's audio thread); create and destroy anywhere.
#include <tavlo/audio.h>
#include <tavlo/base.h>

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "speaker-layouts.h"

struct tavlo_resampler {
    SwrContext* swr = nullptr;
    uint32_t sourceRate = 0;
    AVSampleFormat outputFormat = AV_SAMPLE_FMT_NONE;
    int outputChannels = 0;
    uint8_t* outputPlanes[TAVLO_MAX_AUDIO_PLANES] = {};
    int outputCapacity = 0; // frames the output planes hold
};

namespace {

AVSampleFormat sampleFormatOf(tavlo_audio_format format) {
    switch (format) {
    case TAVLO_AUDIO_FORMAT_U8BIT:
        return AV_SAMPLE_FMT_U8;
    case TAVLO_AUDIO_FORMAT_16BIT:
        return AV_SAMPLE_FMT_S16;
    case TAVLO_AUDIO_FORMAT_32BIT:
        return AV_SAMPLE_FMT_S32;
    case TAVLO_AUDIO_FORMAT_FLOAT:
        return AV_SAMPLE_FMT_FLT;
    case TAVLO_AUDIO_FORMAT_U8BIT_PLANAR:
        return AV_SAMPLE_FMT_U8P;
    case TAVLO_AUDIO_FORMAT_16BIT_PLANAR:
        return AV_SAMPLE_FMT_S16P;
    case TAVLO_AUDIO_FORMAT_32BIT_PLANAR:
        return AV_SAMPLE_FMT_S32P;
    case TAVLO_AUDIO_FORMAT_FLOAT_PLANAR:
        return AV_SAMPLE_FMT_FLTP;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

// Speaker positions in the order our planes carry them. false for layouts without positions.
bool channelLayoutOf(int speakers, AVChannelLayout* layout) {
    uint64_t mask = 0;
    switch (speakers) {
    case TAVLO_SPEAKERS_MONO:
        mask = AV_CH_LAYOUT_MONO;
        break;
    case TAVLO_SPEAKERS_STEREO:
        mask = AV_CH_LAYOUT_STEREO;
        break;
    case TAVLO_SPEAKERS_2POINT1:
        mask = AV_CH_LAYOUT_2POINT1; // L R LFE
        break;
    case TAVLO_SPEAKERS_4POINT0:
        mask = AV_CH_LAYOUT_QUAD; // L R Ls Rs
        break;
    case TAVLO_SPEAKERS_4POINT1:
        mask = AV_CH_LAYOUT_QUAD | AV_CH_LOW_FREQUENCY; // L R LFE Ls Rs
        break;
    case TAVLO_SPEAKERS_5POINT1:
        mask = AV_CH_LAYOUT_5POINT1; // L R C LFE Ls Rs
        break;
    case 7:
        // Seven channels without named positions: libswresample's usual 7-channel layout, so
        // that such a stream can still be mixed down.
        av_channel_layout_default(layout, 7);
        return true;
    case TAVLO_SPEAKERS_7POINT1:
        mask = AV_CH_LAYOUT_7POINT1; // L R C LFE Ls Rs Sl Sr
        break;
    default:
        return false;
    }
    return av_channel_layout_from_mask(layout, mask) == 0;
}

void freeOutput(tavlo_resampler* resampler) {
    if (resampler->outputPlanes[0])
        av_freep(&resampler->outputPlanes[0]);
    std::memset(resampler->outputPlanes, 0, sizeof resampler->outputPlanes);
    resampler->outputCapacity = 0;
}

bool ensureOutput(tavlo_resampler* resampler, int frames) {
    if (frames <= resampler->outputCapacity)
        return true;
    freeOutput(resampler);
    int lineSize = 0;
    if (av_samples_alloc(resampler->outputPlanes, &lineSize, resampler->outputChannels, frames,
                         resampler->outputFormat, 0) < 0)
        return false;
    resampler->outputCapacity = frames;
    return true;
}

} // namespace

extern "C" {

tavlo_resampler_t* tavlo_resampler_create(const struct tavlo_resample_info* dst,
                                          const struct tavlo_resample_info* src) {
    if (!dst || !src || !dst->samples_per_sec || !src->samples_per_sec)
        return nullptr;
    AVSampleFormat dstFormat = sampleFormatOf(dst->format);
    AVSampleFormat srcFormat = sampleFormatOf(src->format);
    AVChannelLayout dstLayout{}, srcLayout{};
    if (dstFormat == AV_SAMPLE_FMT_NONE || srcFormat == AV_SAMPLE_FMT_NONE ||
        !channelLayoutOf(dst->speakers, &dstLayout) ||
        !channelLayoutOf(src->speakers, &srcLayout)) {
        tavlo_log(TAVLO_LOG_ERROR, "Resampler: unsupported conversion (layout %d to %d)",
                  int(src->speakers), int(dst->speakers));
        return nullptr;
    }
    auto* resampler = new tavlo_resampler;
    resampler->sourceRate = src->samples_per_sec;
    resampler->outputFormat = dstFormat;
    resampler->outputChannels = dstLayout.nb_channels;
    int result =
        swr_alloc_set_opts2(&resampler->swr, &dstLayout, dstFormat, int(dst->samples_per_sec),
                            &srcLayout, srcFormat, int(src->samples_per_sec), 0, nullptr);
    if (result >= 0)
        result = swr_init(resampler->swr);
    av_channel_layout_uninit(&dstLayout);
    av_channel_layout_uninit(&srcLayout);
    if (result < 0) {
        tavlo_log(TAVLO_LOG_ERROR, "Resampler: libswresample could not be set up");
        tavlo_resampler_destroy(resampler);
        return nullptr;
    }
    return resampler;
}

void tavlo_resampler_destroy(tavlo_resampler_t* resampler) {
    if (!resampler)
        return;
    swr_free(&resampler->swr);
    freeOutput(resampler);
    delete resampler;
}

bool tavlo_resampler_resample(tavlo_resampler_t* resampler, uint8_t* output[TAVLO_MAX_AUDIO_PLANES],
                              uint32_t* out_frames, uint64_t* ts_offset,
                              const uint8_t* const input[TAVLO_MAX_AUDIO_PLANES],
                              uint32_t in_frames) {
    if (!resampler || !output || !out_frames || !input || in_frames > 0x7fffffff)
        return false;
    // What is still inside the resampler comes out before this input: its delay moves the
    // timestamp of the output back.
    if (ts_offset)
        *ts_offset = uint64_t(swr_get_delay(resampler->swr, 1000000000));
    int expected = swr_get_out_samples(resampler->swr, int(in_frames));
    if (expected < 0 || !ensureOutput(resampler, expected > 0 ? expected : 1))
        return false;
    int got = swr_convert(resampler->swr, resampler->outputPlanes, resampler->outputCapacity,
                          const_cast<const uint8_t**>(input), int(in_frames));
    if (got < 0)
        return false;
    for (int plane = 0; plane < TAVLO_MAX_AUDIO_PLANES; ++plane)
        output[plane] = resampler->outputPlanes[plane];
    *out_frames = uint32_t(got);
    return true;
}

} // extern "C"

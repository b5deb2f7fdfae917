/*
 * Resamples planar float audio to the output rate and channel layout, with the result's length
 * worked out beforehand. Input already at that rate and channel count is copied and returned
 * early; anything else goes through the library's resampler in chunks, followed by silence that
 * pushes out what the resampler still holds. Output is appended until the expected length is
 * reached, and whatever comes after that is cut.
 */
#include "format_conversion.h"

#include <algorithm>
#include <memory>

namespace {
constexpr uint32_t chunkFrames = 4096;
// Trailing silence fed to push the resampler's buffered frames out; a filter of more than
// this many chunks of delay would mean something is wrong rather than slow.
constexpr int maxFlushChunks = 64;

struct ResamplerDeleter {
    void operator()(tavlo_resampler_t* resampler) const { tavlo_resampler_destroy(resampler); }
};
using ResamplerHandle = std::unique_ptr<tavlo_resampler_t, ResamplerDeleter>;

// Appends the resampler's output planes to output, stopping at wantedFrames.
void appendConverted(PlanarAudio& output, uint8_t* const planes[TAVLO_MAX_AUDIO_PLANES],
                     uint32_t frames, size_t wantedFrames) {
    // The inner min stops the unsigned subtraction from wrapping if output already holds
    // wantedFrames or more; room is then 0. With 1000 frames wanted, 900 held and 250 arriving,
    // 100 are taken.
    size_t room = wantedFrames - std::min(wantedFrames, output.frames());
    size_t take = std::min<size_t>(frames, room);
    for (size_t c = 0; c < output.channelCount(); ++c) {
        const float* samples = reinterpret_cast<const float*>(planes[c]);
        output.channels[c].insert(output.channels[c].end(), samples, samples + take);
    }
}
} // namespace

bool convertToOutputFormat(const PlanarAudio& input, uint32_t sampleRate,
                           tavlo_speaker_layout layout, PlanarAudio& output, std::string& error) {
    const size_t outChannels = tavlo_speaker_layout_channels(layout);
    output.sampleRate = sampleRate;
    if (input.sampleRate == sampleRate && input.channelCount() == outChannels) {
        output.channels = input.channels;
        return true;
    }

    // The count is capped before the cast to 32 bits, so a huge channel count cannot wrap round to
    // a small one that has a layout.
    tavlo_speaker_layout inputLayout = tavlo_speaker_layout_for_channels(
        uint32_t(std::min<size_t>(input.channelCount(), TAVLO_MAX_AUDIO_CHANNELS + 1)));
    if (inputLayout == TAVLO_SPEAKERS_UNKNOWN) {
        error = "cannot convert " + std::to_string(input.channelCount()) +
                " channels: no speaker layout has that many";
        return false;
    }
    tavlo_resample_info dst{sampleRate, TAVLO_AUDIO_FORMAT_FLOAT_PLANAR, layout};
    tavlo_resample_info src{input.sampleRate, TAVLO_AUDIO_FORMAT_FLOAT_PLANAR, inputLayout};
    ResamplerHandle resampler(tavlo_resampler_create(&dst, &src));
    if (!resampler) {
        error = "cannot convert the input to " + std::to_string(sampleRate) + " Hz";
        return false;
    }

    // Rounds to the nearest frame by adding half the divisor: 1000 frames from 44100 to 48000 Hz
    // give (48000000 + 22050) / 44100 = 1088. The 64-bit product keeps long files from
    // overflowing.
    const size_t wantedFrames =
        size_t((uint64_t(input.frames()) * sampleRate + input.sampleRate / 2) / input.sampleRate);
    output.channels.assign(outChannels, {});
    for (std::vector<float>& channel : output.channels)
        channel.reserve(wantedFrames);

    const std::vector<float> silence(chunkFrames, 0.0f);
    const uint8_t* planes[TAVLO_MAX_AUDIO_PLANES] = {};
    size_t position = 0;
    int flushChunks = 0;
    while (output.frames() < wantedFrames) {
        uint32_t frames = chunkFrames;
        if (position < input.frames()) {
            frames = uint32_t(std::min<size_t>(chunkFrames, input.frames() - position));
            for (size_t c = 0; c < input.channelCount(); ++c)
                planes[c] = reinterpret_cast<const uint8_t*>(input.channels[c].data() + position);
            position += frames;
        } else {
            // The counter bounds the loop in case the resampler never yields enough: 64 chunks of
            // 4096 silent frames are allowed, and needing a 65th is a failure.
            if (++flushChunks > maxFlushChunks) {
                error = "the resampler held back more audio than expected";
                return false;
            }
            for (size_t c = 0; c < input.channelCount(); ++c)
                planes[c] = reinterpret_cast<const uint8_t*>(silence.data());
        }
        uint8_t* converted[TAVLO_MAX_AUDIO_PLANES] = {};
        uint32_t convertedFrames = 0;
        if (!tavlo_resampler_resample(resampler.get(), converted, &convertedFrames, nullptr, planes,
                                      frames)) {
            error = "the resampler failed";
            return false;
        }
        appendConverted(output, converted, convertedFrames, wantedFrames);
    }
    return true;
}

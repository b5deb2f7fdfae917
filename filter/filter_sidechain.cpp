// Side-chain input: the video tick finds the named source and attaches the capture callback;
// the capture callback queues the source's audio for the audio path.
#include <algorithm>

#include <tavlo/tavlo.h>

#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "hosting/vst3_plugin.h"
#include "threads/thread_role.h"

namespace {

// Shortest wait between two lookups by name. vst3Update backdates sidechainLastAttempt by this
// same figure to get an immediate lookup, so the two must change together.
constexpr uint64_t kLookupIntervalNs = 3000000000ull;
constexpr uint64_t kDiscontinuityNs = 1000000000ull;

// Both ends use the filter's sample rate and planar floats, so only the channel layout changes,
// from d->channels to k.
std::shared_ptr<tavlo_resampler_t> makeSidechainResampler(const Vst3AudioData* d, int32_t k) {
    tavlo_resample_info src = {d->sampleRate, TAVLO_AUDIO_FORMAT_FLOAT_PLANAR,
                               tavlo_speaker_layout_for_channels(uint32_t(d->channels))};
    tavlo_resample_info dst = {d->sampleRate, TAVLO_AUDIO_FORMAT_FLOAT_PLANAR,
                               k == 2 ? TAVLO_SPEAKERS_STEREO : TAVLO_SPEAKERS_MONO};
    tavlo_resampler_t* resampler = tavlo_resampler_create(&dst, &src);
    if (!resampler)
        return {};
    return std::shared_ptr<tavlo_resampler_t>(resampler, tavlo_resampler_destroy);
}

} // namespace

void vst3Tick(void* data, float) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::video);
    auto* d = static_cast<Vst3AudioData*>(data);
    if (!d || !d->sidechainSupported)
        return;
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    if (!plugin)
        return;
    const int32_t k = plugin->sidechainChannelCount();
    if (k != 1 && k != 2)
        return;

    std::string name;
    {
        std::lock_guard<std::mutex> lock(d->sidechainSettingsMutex);
        const uint64_t now = tavlo_time_ns();
        if (d->sidechainName.empty() || d->sidechainSource ||
            now - d->sidechainLastAttempt <= kLookupIntervalNs)
            return;
        name = d->sidechainName;
        d->sidechainLastAttempt = now;
    }

    tavlo_source_t* source = tavlo_get_source_by_name(name.c_str());
    tavlo_weak_source_t* weak = source ? tavlo_source_get_weak_source(source) : nullptr;
    if (weak) {
        // The capture is in place before the source shows as attached ("sidechain_attached",
        // which a render waits for before it plays): published first, the first packets of
        // the side-chain could go out before the capture was there and be lost.
        std::shared_ptr<tavlo_resampler_t> resampler = d->channels == uint64_t(k)
                                                           ? std::shared_ptr<tavlo_resampler_t>()
                                                           : makeSidechainResampler(d, k);
        // The previous converter lives until the audio thread has let go of it.
        std::shared_ptr<tavlo_resampler_t> previous =
            std::atomic_exchange(&d->sidechainResampler, resampler);
        d->audioSide.publishResampler(resampler.get());
        previous.reset();
        tavlo_source_add_audio_capture_callback(source, sidechainCapture, d);
        bool stored = false;
        {
            std::lock_guard<std::mutex> lock(d->sidechainSettingsMutex);
            if (!d->sidechainName.empty() && d->sidechainName == name && !d->sidechainSource) {
                d->sidechainSource = weak;
                stored = true;
            }
        }
        if (!stored) { // the setting changed meanwhile
            tavlo_source_remove_audio_capture_callback(source, sidechainCapture, d);
            tavlo_weak_source_release(weak);
        }
    }
    if (source)
        tavlo_source_release(source);
}

void sidechainCapture(void* data, tavlo_source_t*, const tavlo_audio_data* audio, bool) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::sidechainAudio);
    auto* d = static_cast<Vst3AudioData*>(data);
    const int32_t k = d->sidechainChannels.load(std::memory_order_acquire);
    if (!d->isRunning() || !d->sidechainActive || (k != 1 && k != 2))
        return;

    if (d->sidechainLastTimestamp) {
        const uint64_t a = audio->timestamp, b = d->sidechainLastTimestamp;
        if ((a > b ? a - b : b - a) > kDiscontinuityNs)
            d->sidechainQueue.dropQueued();
    }
    d->sidechainLastTimestamp = audio->timestamp;
    // Nothing takes from the queue while the filter is out of its chain (unchecked in the
    // host, or kept for undo): it keeps the newest audio only (sidechain_queue.h).
    d->sidechainQueue.push(audio->data, audio->frames);
}

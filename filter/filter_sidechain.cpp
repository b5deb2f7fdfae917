// Side-chain input: the video tick finds the named source and attaches the capture callback;
// the capture callback queues the source's audio for the audio path.
#include <algorithm>

#include <tavlo/tavlo.h>

#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "hosting/vst3_plugin.h"
#include "threads/thread_role.h"

namespace {

constexpr uint64_t kLookupIntervalNs = 3000000000ull;
constexpr uint64_t kDiscontinuityNs = 1000000000ull;
// The most side-chain audio queued, in blocks: what create reserves for the queue.
constexpr size_t kSidechainBacklogBlocks = 8;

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
        std::atomic_store(&d->sidechainResampler, d->channels == uint64_t(k)
                                                      ? std::shared_ptr<tavlo_resampler_t>()
                                                      : makeSidechainResampler(d, k));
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
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    if (!d->isRunning() || !plugin || !d->sidechainActive)
        return;
    const int32_t k = plugin->sidechainChannelCount();
    if (k != 1 && k != 2)
        return;

    if (d->sidechainLastTimestamp) {
        const uint64_t a = audio->timestamp, b = d->sidechainLastTimestamp;
        if ((a > b ? a - b : b - a) > kDiscontinuityNs) {
            std::lock_guard<std::mutex> lock(d->sidechainBufferMutex);
            for (size_t c = 0; c < d->channels; ++c)
                tavlo_ring_clear(&d->sidechainFifo[c]);
        }
    }
    d->sidechainLastTimestamp = audio->timestamp;

    const size_t bytes = size_t(audio->frames) * sizeof(float);
    // Nothing drains the queue while the filter is out of its chain (unchecked in the host, or
    // kept for undo), so it holds at most the backlog it was reserved for: the oldest audio
    // goes first. A running chain takes a block for every block it gets and stays below that;
    // without the bound the queue grew by a second of audio per second, allocating here.
    const size_t backlog = size_t(d->blockFrames) * kSidechainBacklogBlocks * sizeof(float);
    std::lock_guard<std::mutex> lock(d->sidechainBufferMutex);
    for (size_t c = 0; c < d->channels; ++c) {
        tavlo_ring& fifo = d->sidechainFifo[c];
        if (fifo.size + bytes > backlog)
            tavlo_ring_pop_front(&fifo, nullptr, std::min(fifo.size, fifo.size + bytes - backlog));
        if (audio->data[c])
            tavlo_ring_push_back(&d->sidechainFifo[c], audio->data[c], bytes);
        else
            tavlo_ring_push_back_zero(&d->sidechainFifo[c], bytes);
    }
}

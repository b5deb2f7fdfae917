// The filter's audio path: host packets in, fixed 10 ms blocks through the effect, host packets
// out in the same lengths, stamped 10 ms earlier. Audio thread only; lock-free, and
// allocation-free in the steady state.
#include <algorithm>
#include <cstring>

#include <tavlo/tavlo.h>

#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "hosting/vst3_plugin.h"
#include "threads/thread_role.h"

namespace {

constexpr uint64_t kDiscontinuityNs = 1000000000ull;

uint64_t distance(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}

void dropBufferedAudio(Vst3AudioData* d) {
    for (size_t c = 0; c < d->channels; ++c) {
        tavlo_ring_clear(&d->inputFifo[c]);
        tavlo_ring_clear(&d->outputFifo[c]);
    }
    tavlo_ring_clear(&d->pendingPackets);
}

// Copies one block of the host's side-chain audio (channels planes) onto the effect's
// side-chain bus of K channels, converting the layout when the counts differ.
void feedSidechainBus(Vst3AudioData* d, tavlo_resampler_t* resampler, float* const* bus,
                      int32_t busChannels, int32_t k, size_t blockBytes) {
    auto copyDirect = [&] {
        for (int32_t j = 0; j < k && j < busChannels && size_t(j) < d->channels; ++j)
            if (bus[j] && d->sidechainBlock[j])
                std::memcpy(bus[j], d->sidechainBlock[j], blockBytes);
    };
    if (d->channels == uint64_t(k)) {
        copyDirect();
        return;
    }
    if (k == 1 || k == 2) {
        if (resampler) {
            uint8_t* out[TAVLO_MAX_AUDIO_PLANES] = {};
            const uint8_t* in[TAVLO_MAX_AUDIO_PLANES] = {};
            for (size_t c = 0; c < d->channels; ++c)
                in[c] = reinterpret_cast<const uint8_t*>(d->sidechainBlock[c]);
            uint32_t outFrames = 0;
            uint64_t offset = 0;
            if (tavlo_resampler_resample(resampler, out, &outFrames, &offset, in,
                                         uint32_t(blockBytes / sizeof(float)))) {
                const size_t blockLength = blockBytes / sizeof(float);
                const size_t frames = outFrames < blockLength ? outFrames : blockLength;
                for (int32_t j = 0; j < k && j < busChannels; ++j)
                    if (bus[j] && out[j])
                        std::memcpy(bus[j], out[j], frames * sizeof(float));
            }
            return; // on failure the bus keeps its silence
        }
    }
    copyDirect();
}

// The host channels instance `index` of the effect works on: all of them for a single
// instance, channel `index` alone for linked mono instances.
struct ChannelSpan {
    size_t first;
    size_t count;
};
ChannelSpan channelsOf(const Vst3AudioData* d, int32_t instances, int32_t index) {
    if (instances == 1)
        return {0, d->channels};
    return {size_t(index), size_t(index) < d->channels ? 1u : 0u};
}

// Zeroes the instance's side-chain bus and, when the block has side-chain feeding, fills it.
// Linked instances take a copy of the first instance's bus, so the layout conversion (which
// keeps state from block to block) runs once per block.
void fillSidechainBus(Vst3AudioData* d, VST3Plugin& plugin, tavlo_resampler_t* resampler,
                      int32_t index, int32_t k, bool feed, size_t blockBytes) {
    float* const* bus = plugin.instance(index).sidechainInputChannels();
    const int32_t busChannels = plugin.instance(index).sidechainBufferChannels();
    if (!bus)
        return;
    for (int32_t j = 0; j < k && j < busChannels; ++j)
        if (bus[j])
            std::memset(bus[j], 0, blockBytes);
    if (!feed)
        return;
    if (index == 0) {
        feedSidechainBus(d, resampler, bus, busChannels, k, blockBytes);
        return;
    }
    float* const* lead = plugin.sidechainInputChannels();
    const int32_t leadChannels = plugin.sidechainBufferChannels();
    for (int32_t j = 0; j < k && j < busChannels && j < leadChannels; ++j)
        if (bus[j] && lead && lead[j])
            std::memcpy(bus[j], lead[j], blockBytes);
}

// The host channels one of the instances works on: every channel for a single instance, one
// channel per linked mono instance. The others pass through dry.
size_t coveredChannels(const Vst3AudioData* d, int32_t instances) {
    return instances == 1 ? d->channels : std::min(size_t(instances), size_t(d->channels));
}

// One block through the effect. Each channel's input goes from its FIFO straight into the
// instance's input buffer (the work block only where the effect has no buffer for it) and
// leaves from the instance's output buffer straight into the output FIFO; a block the instance
// skipped, or a channel without an output buffer, leaves from where its input went: dry.
void processOneBlock(Vst3AudioData* d, VST3Plugin& plugin, tavlo_resampler_t* resampler,
                     uint64_t blockFrames, int64_t systemTimeNs) {
    const size_t blockBytes = blockFrames * sizeof(float);
    const int32_t k = plugin.sidechainChannelCount();
    const bool sidechainSupported = d->sidechainSupported;
    const bool feedSidechain = sidechainSupported && d->sidechainActive;

    if (feedSidechain) // a late or silent side-chain source never stalls the main path
        d->sidechainQueue.pop(d->sidechainBlock, blockFrames);

    // One instance takes every channel; linked mono instances take one channel each.
    const int32_t instances = plugin.instanceCount();
    for (int32_t index = 0; index < instances; ++index) {
        VST3Plugin& instance = plugin.instance(index);
        const ChannelSpan span = channelsOf(d, instances, index);
        float* const* mainIn = instance.mainInputChannels();
        const int32_t mainInCount = instance.mainInputBufferChannels();
        const float* dry[TAVLO_MAX_AUDIO_CHANNELS];
        for (size_t i = 0; i < span.count; ++i) {
            const size_t c = span.first + i;
            float* in = int32_t(i) < mainInCount && mainIn[i] ? mainIn[i] : d->inputBlock[c];
            tavlo_ring_pop_front(&d->inputFifo[c], in, blockBytes);
            dry[i] = in;
        }

        if (sidechainSupported && k > 0)
            fillSidechainBus(d, plugin, resampler, index, k, feedSidechain, blockBytes);

        // A block the instance skipped (it is being stopped or restarted) passes through dry,
        // in step with the processed blocks around it.
        const VST3Plugin::BlockResult result =
            instance.runBlock(int32_t(blockFrames), systemTimeNs);
        if (result == VST3Plugin::BlockResult::failed)
            d->failedBlocks.fetch_add(1, std::memory_order_relaxed);
        const bool wet = result != VST3Plugin::BlockResult::skipped;

        // A channel the effect has no buffer for keeps its input: it passes through dry.
        float* const* mainOut = instance.mainOutputChannels();
        const int32_t mainOutCount = instance.mainOutputBufferChannels();
        for (size_t i = 0; i < span.count; ++i) {
            const bool fromEffect = wet && int32_t(i) < mainOutCount && mainOut[i];
            tavlo_ring_push_back(&d->outputFifo[span.first + i], fromEffect ? mainOut[i] : dry[i],
                                 blockBytes);
        }
    }
    for (size_t c = coveredChannels(d, instances); c < d->channels; ++c) {
        tavlo_ring_pop_front(&d->inputFifo[c], d->inputBlock[c], blockBytes);
        tavlo_ring_push_back(&d->outputFifo[c], d->inputBlock[c], blockBytes);
    }
}

// The effect's block length, as it was loaded; 0 (nothing processed, the audio stays in the
// FIFOs) should it not fit the work blocks.
uint64_t blockFramesOf(const Vst3AudioData* d, const VST3Plugin& plugin) {
    const int32_t frames = plugin.blockFrames();
    return frames > 0 && uint64_t(frames) <= d->workBlockFrames ? uint64_t(frames) : 0;
}

// The returned packet is stamped earlier by one block: the delay the blocks add.
uint64_t timestampOffsetOf(const Vst3AudioData* d, uint64_t blockFrames) {
    if (blockFrames == d->blockFrames || d->sampleRate == 0)
        return d->timestampOffsetNs;
    return blockFrames * 1000000000ull / d->sampleRate;
}

} // namespace

tavlo_audio_data* vst3FilterAudio(void* data, tavlo_audio_data* audio) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::audio);
    auto* d = static_cast<Vst3AudioData*>(data);
    const AudioSideView::Use view(d->audioSide);
    VST3Plugin* plugin = view.plugin();
    if (!d->isRunning() || !plugin || !plugin->hasMainOutput())
        return audio;

    if (d->lastTimestamp && distance(audio->timestamp, d->lastTimestamp) > kDiscontinuityNs)
        dropBufferedAudio(d);
    d->lastTimestamp = audio->timestamp;

    const PendingPacket record{audio->frames, audio->timestamp};
    tavlo_ring_push_back(&d->pendingPackets, &record, sizeof(record));
    const size_t packetBytes = size_t(audio->frames) * sizeof(float);
    for (size_t c = 0; c < d->channels; ++c) {
        if (audio->data[c])
            tavlo_ring_push_back(&d->inputFifo[c], audio->data[c], packetBytes);
        else
            tavlo_ring_push_back_zero(&d->inputFifo[c], packetBytes);
    }

    // 10 ms blocks, or the fixed block length of an effect that needs one.
    // One clock read per call: the blocks of a call run back to back within microseconds, so
    // they share it; the clock would move by no more than the call's own length. (Adding the
    // blocks' length instead would run ahead of the clock, and backwards at the next call,
    // whenever packets come faster than real time.)
    const uint64_t blockFrames = blockFramesOf(d, *plugin);
    const size_t blockBytes = blockFrames * sizeof(float);
    if (blockBytes && d->inputFifo[0].size >= blockBytes) {
        const int64_t systemTimeNs = int64_t(tavlo_time_ns());
        while (d->inputFifo[0].size >= blockBytes)
            processOneBlock(d, *plugin, view.resampler(), blockFrames, systemTimeNs);
    }

    PendingPacket oldest;
    tavlo_ring_peek_front(&d->pendingPackets, &oldest, sizeof(oldest));
    const size_t oldestBytes = size_t(oldest.frames) * sizeof(float);
    if (d->outputFifo[0].size < oldestBytes)
        return nullptr;
    tavlo_ring_pop_front(&d->pendingPackets, nullptr, sizeof(oldest));

    const size_t stride = (size_t(oldest.frames) + 7) & ~size_t(7);
    tavlo_float_array_resize(&d->outputStorage, stride * d->channels);
    for (size_t c = 0; c < d->channels; ++c) {
        float* plane = d->outputStorage.array + c * stride;
        d->output.data[c] = reinterpret_cast<uint8_t*>(plane);
        tavlo_ring_pop_front(&d->outputFifo[c], plane, oldestBytes);
    }
    d->output.frames = oldest.frames;
    // A timestamp earlier than the offset would wrap around; it is held at zero instead.
    const uint64_t offsetNs = timestampOffsetOf(d, blockFrames);
    d->output.timestamp = oldest.timestamp > offsetNs ? oldest.timestamp - offsetNs : 0;
    return &d->output;
}

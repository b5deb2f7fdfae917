// Create, save and destroy of a vst3_filter instance.
#include <QObject>

#include <algorithm>

#include <tavlo/tavlo.h>

#include "filter/filter_log.h"
#include "filter/settings_keys.h"
#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "hosting/fixed_block_effects.h"
#include "hosting/vst3_plugin.h"
#include "tavlo/presets/state_hex.h"
#include "threads/thread_role.h"

namespace {

void destroyRecord(Vst3AudioData* d) {
    delete d;
}

// The state keys from what getState gave (read: its result).
void storeState(Vst3AudioData* d, bool read, const std::vector<uint8_t>& componentState,
                const std::vector<uint8_t>& controllerState, tavlo_data_t* settings) {
    if (read) {
        tavlo_data_set_string(settings, settings_key::kState,
                              encodeStateHex(componentState).c_str());
        tavlo_data_set_string(settings, settings_key::kControllerState,
                              controllerState.empty() ? ""
                                                      : encodeStateHex(controllerState).c_str());
    } else {
        FILTER_LOG(d, "VST3 failure; failed to save settings.");
        tavlo_data_set_string(settings, settings_key::kState, "");
        tavlo_data_set_string(settings, settings_key::kControllerState, "");
    }
}

} // namespace

void* vst3Create(tavlo_data_t* settings, tavlo_source_t* source) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::settings);
    auto* d = new Vst3AudioData();
    d->source = source;

    tavlo_audio_t* audio = tavlo_get_audio();
    size_t channels = tavlo_audio_output_channels(audio);
    d->channels = channels > TAVLO_MAX_AUDIO_CHANNELS ? TAVLO_MAX_AUDIO_CHANNELS : channels;
    d->sampleRate = tavlo_audio_output_sample_rate(audio);
    d->blockFrames = uint64_t(d->sampleRate) * 10 / 1000;
    d->speakers = tavlo_audio_output_info(audio)->speakers;

    d->sidechainSupported = false;
    d->sidechainActive = false;
    d->noView = true;
    d->timestampOffsetNs = 10000000;

    d->workBlockFrames = std::max<uint64_t>(d->blockFrames, kLongestFixedBlockFrames);
    const size_t blockFloats = d->channels * d->workBlockFrames;
    float* inputBlocks = nullptr;
    float* sidechainBlocks = nullptr;
    if (blockFloats) {
        inputBlocks = static_cast<float*>(tavlo_calloc(blockFloats, sizeof(float)));
        sidechainBlocks = static_cast<float*>(tavlo_calloc(blockFloats, sizeof(float)));
    }
    for (size_t c = 0; c < d->channels; ++c) {
        d->inputBlock[c] = inputBlocks + c * d->workBlockFrames;
        d->sidechainBlock[c] = sidechainBlocks + c * d->workBlockFrames;
        // Eight blocks of floats each, so the steady state never grows them (nor does it with
        // a fixed block of up to 1024 frames and host packets no longer than that).
        tavlo_ring_reserve(&d->inputFifo[c], d->blockFrames * 32);
        tavlo_ring_reserve(&d->outputFifo[c], d->blockFrames * 32);
    }
    // Eight blocks of side-chain audio waiting at most, and never fewer than two work blocks.
    d->sidechainQueue.reserve(d->channels,
                              std::max<size_t>(8 * d->blockFrames, 2 * d->workBlockFrames));

    vst3Update(d, settings);
    return d;
}

void vst3Save(void* data, tavlo_data_t* settings) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::settings);
    auto* d = static_cast<Vst3AudioData*>(data);
    if (!d)
        return;
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    if (!plugin)
        return; // keep what was saved last time

    std::vector<uint8_t> componentState;
    std::vector<uint8_t> controllerState;
    const bool read = plugin->getState(componentState, controllerState);
    // While the stored state the effect refused stands, it is written back as it was.
    if (!saveRefusedState(d->refusedState, read, componentState, controllerState, settings))
        storeState(d, read, componentState, controllerState, settings);
    tavlo_data_set_string(settings, settings_key::kPath, d->vst3Path.c_str());
    tavlo_data_set_string(settings, settings_key::kName, d->vst3Name.c_str());
}

void vst3Destroy(void* data) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::settings);
    auto* d = static_cast<Vst3AudioData*>(data);
    if (!d)
        return;
    d->stopRunning();
    d->sidechainActive = false;

    tavlo_weak_source_t* sidechainSource = nullptr;
    {
        std::lock_guard<std::mutex> lock(d->sidechainSettingsMutex);
        sidechainSource = d->sidechainSource;
        d->sidechainSource = nullptr;
    }
    if (sidechainSource) {
        if (tavlo_source_t* source = tavlo_weak_source_get_source(sidechainSource)) {
            tavlo_source_remove_audio_capture_callback(source, sidechainCapture, d);
            tavlo_source_release(source);
        }
        tavlo_weak_source_release(sidechainSource);
    }
    d->audioSide.publishResampler(nullptr);
    std::atomic_store(&d->sidechainResampler, std::shared_ptr<tavlo_resampler_t>());
    d->sidechainLastTimestamp = 0;

    for (size_t c = 0; c < d->channels; ++c) {
        tavlo_ring_free(&d->inputFifo[c]);
        tavlo_ring_free(&d->outputFifo[c]);
    }
    // Both work blocks are single allocations that start at channel 0.
    tavlo_free(d->inputBlock[0]);
    tavlo_free(d->sidechainBlock[0]);
    for (size_t c = 0; c < TAVLO_MAX_AUDIO_CHANNELS; ++c)
        d->inputBlock[c] = d->sidechainBlock[c] = nullptr;
    tavlo_ring_free(&d->pendingPackets);
    tavlo_float_array_free(&d->outputStorage);

    d->sidechainChannels.store(0, std::memory_order_release);
    d->audioSide.publishPlugin(nullptr);
    std::shared_ptr<VST3Plugin> plugin = std::atomic_exchange(&d->plugin, {});
    if (plugin) {
        // The effect points back at the record: free the record only once the effect is gone,
        // on the thread that destroys it (the main thread, after deleteLater).
        QObject::connect(
            plugin.get(), &QObject::destroyed, plugin.get(), [d]() { destroyRecord(d); },
            Qt::DirectConnection);
        plugin.reset();
    } else {
        destroyRecord(d);
    }
}

/*
 * Swaps each pointer between closing and reopening its gate; one mutex keeps two publishers from
 * reopening each other's gate.
 */
#include "filter/audio_side_view.h"

void AudioSideView::publishPlugin(VST3Plugin* plugin) {
    std::lock_guard<std::mutex> lock(closers_);
    pluginGate_.close();
    plugin_ = plugin;
    pluginGate_.openDoor();
}

void AudioSideView::publishResampler(tavlo_resampler_t* resampler) {
    std::lock_guard<std::mutex> lock(closers_);
    resamplerGate_.close();
    resampler_ = resampler;
    resamplerGate_.openDoor();
}

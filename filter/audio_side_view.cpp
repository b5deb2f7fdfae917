#include "filter/audio_side_view.h"

void AudioSideView::publishPlugin(VST3Plugin* plugin) {
    std::lock_guard<std::mutex> lock(closers_);
    gate_.close();
    plugin_ = plugin;
    gate_.openDoor();
}

void AudioSideView::publishResampler(tavlo_resampler_t* resampler) {
    std::lock_guard<std::mutex> lock(closers_);
    gate_.close();
    resampler_ = resampler;
    gate_.openDoor();
}

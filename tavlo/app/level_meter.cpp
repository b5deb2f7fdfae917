#include "level_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

AudioLevels measureLevels(const PlanarAudio& audio) {
    AudioLevels levels;
    double sumOfSquares = 0.0;
    size_t count = 0;
    for (const std::vector<float>& channel : audio.channels) {
        for (float sample : channel) {
            double value = sample;
            levels.peak = std::max(levels.peak, std::fabs(value));
            sumOfSquares += value * value;
        }
        count += channel.size();
    }
    levels.rms = count ? std::sqrt(sumOfSquares / double(count)) : 0.0;
    return levels;
}

std::string formatDbfs(double linear) {
    if (!(linear > 0.0))
        return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f dBFS", 20.0 * std::log10(linear));
    return text;
}

#include "wav_file.h"

#include <algorithm>
#include <memory>

#include <sndfile.h>

namespace {
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Frames moved per libsndfile call; bounds the interleaved scratch buffer.
constexpr sf_count_t chunkFrames = 16384;
} // namespace

bool readAudioFile(const std::string& path, PlanarAudio& audio, std::string& error) {
    SF_INFO info{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        error = "cannot read '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        error = "cannot read '" + path + "': no audio channels";
        return false;
    }
    const size_t channelCount = size_t(info.channels);
    audio.sampleRate = uint32_t(info.samplerate);
    audio.channels.assign(channelCount, {});
    if (info.frames > 0) {
        for (std::vector<float>& channel : audio.channels)
            channel.reserve(size_t(info.frames));
    }
    // Integer formats come back scaled to [-1, 1); float files come back bit for bit.
    std::vector<float> interleaved(size_t(chunkFrames) * channelCount);
    for (;;) {
        sf_count_t got = sf_readf_float(file.get(), interleaved.data(), chunkFrames);
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f) {
            for (size_t c = 0; c < channelCount; ++c)
                audio.channels[c].push_back(interleaved[size_t(f) * channelCount + c]);
        }
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        error = "cannot read '" + path + "': " + sf_strerror(file.get());
        return false;
    }
    return true;
}

bool writeFloatWav(const std::string& path, const PlanarAudio& audio, std::string& error) {
    SF_INFO info{};
    info.samplerate = int(audio.sampleRate);
    info.channels = int(audio.channelCount());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (!sf_format_check(&info)) {
        error = "cannot write '" + path + "': unsupported channel count or rate";
        return false;
    }
    SndfileHandle file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) {
        error = "cannot write '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    const size_t channelCount = audio.channelCount();
    const size_t frames = audio.frames();
    std::vector<float> interleaved(size_t(chunkFrames) * channelCount);
    for (size_t start = 0; start < frames; start += size_t(chunkFrames)) {
        size_t count = std::min(frames - start, size_t(chunkFrames));
        for (size_t f = 0; f < count; ++f) {
            for (size_t c = 0; c < channelCount; ++c)
                interleaved[f * channelCount + c] = audio.channels[c][start + f];
        }
        if (sf_writef_float(file.get(), interleaved.data(), sf_count_t(count)) !=
            sf_count_t(count)) {
            error = "cannot write '" + path + "': " + sf_strerror(file.get());
            return false;
        }
    }
    // Closing flushes the header; a failure there (full disk) must not pass as success.
    if (sf_close(file.release()) != 0) {
        error = "cannot write '" + path + "': closing the file failed";
        return false;
    }
    return true;
}

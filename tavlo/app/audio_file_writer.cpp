#include "audio_file_writer.h"

#include <algorithm>

#include <sndfile.h>

namespace {
constexpr size_t chunkFrames = 4096;
}

AudioFileWriter::AudioFileWriter() = default;

AudioFileWriter::~AudioFileWriter() {
    if (file_)
        sf_close(file_);
}

bool AudioFileWriter::open(const std::string& path, uint32_t sampleRate, size_t channels,
                           std::string& error, const std::string& shownPath) {
    path_ = shownPath.empty() ? path : shownPath;
    SF_INFO info{};
    info.samplerate = int(sampleRate);
    info.channels = int(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (!sf_format_check(&info)) {
        error = "cannot write '" + path_ + "': unsupported channel count or rate";
        return false;
    }
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file_) {
        error = "cannot write '" + path_ + "': " + sf_strerror(nullptr);
        return false;
    }
    channels_ = channels;
    interleaved_.resize(chunkFrames * channels);
    return true;
}

void AudioFileWriter::write(const float* const* planes, size_t frames) {
    if (!file_ || !error_.empty())
        return;
    for (size_t start = 0; start < frames; start += chunkFrames) {
        const size_t count = std::min(frames - start, chunkFrames);
        for (size_t f = 0; f < count; ++f)
            for (size_t c = 0; c < channels_; ++c)
                interleaved_[f * channels_ + c] = planes[c] ? planes[c][start + f] : 0.0f;
        if (sf_writef_float(file_, interleaved_.data(), sf_count_t(count)) != sf_count_t(count)) {
            error_ = "cannot write '" + path_ + "': " + sf_strerror(file_);
            return;
        }
    }
}

bool AudioFileWriter::close(std::string& error) {
    if (!file_) {
        error = "cannot write '" + path_ + "': the file is not open";
        return false;
    }
    const bool closed = sf_close(file_) == 0;
    file_ = nullptr;
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    if (!closed) {
        error = "cannot write '" + path_ + "': closing the file failed";
        return false;
    }
    return true;
}

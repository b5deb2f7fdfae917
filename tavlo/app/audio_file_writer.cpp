/*
 * Interleaves planar float audio into one buffer and hands it to libsndfile a full buffer at a
 * time. open sizes the buffer, write fills it, and close writes the partly filled rest before
 * finishing the file. The first write error stays in error_, stops further writes and is returned
 * by close.
 */
#include "audio_file_writer.h"

#include <algorithm>

#include <sndfile.h>

namespace {
constexpr size_t writeBytes = 256 * 1024;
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
        // No handle exists after a failed open, so the reason comes from libsndfile's global error
        // state.
        error = "cannot write '" + path_ + "': " + sf_strerror(nullptr);
        return false;
    }
    // Before the first frame: the header's room for the chunk becomes padding.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    channels_ = channels;
    // Stereo gives 262144 / (2 * 4) = 32768 frames; the minimum of 1 keeps the loop in write
    // advancing.
    bufferFrames_ = std::max<size_t>(1, writeBytes / (channels * sizeof(float)));
    interleaved_.resize(bufferFrames_ * channels);
    gathered_ = 0;
    return true;
}

void AudioFileWriter::write(const float* const* planes, size_t frames) {
    if (!file_ || !error_.empty())
        return;
    for (size_t start = 0; start < frames && error_.empty();) {
        const size_t count = std::min(frames - start, bufferFrames_ - gathered_);
        float* out = interleaved_.data() + gathered_ * channels_;
        for (size_t c = 0; c < channels_; ++c) {
            // A null plane is written as silence, which keeps the other channels in their places.
            const float* in = planes[c] ? planes[c] + start : nullptr;
            for (size_t f = 0; f < count; ++f)
                out[f * channels_ + c] = in ? in[f] : 0.0f;
        }
        gathered_ += count;
        start += count;
        if (gathered_ == bufferFrames_)
            writeGathered();
    }
}

void AudioFileWriter::writeGathered() {
    const sf_count_t count = sf_count_t(gathered_);
    gathered_ = 0;
    // A short count is a failure too, as on a full disk.
    if (count > 0 && sf_writef_float(file_, interleaved_.data(), count) != count)
        error_ = "cannot write '" + path_ + "': " + sf_strerror(file_);
}

bool AudioFileWriter::close(std::string& error) {
    if (!file_) {
        error = "cannot write '" + path_ + "': the file is not open";
        return false;
    }
    if (error_.empty())
        writeGathered();
    // Closed even after a write error; the handle is gone whatever the result, so clearing file_
    // keeps the destructor from closing it twice.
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

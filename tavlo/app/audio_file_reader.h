#pragma once
// Reads an audio file piece by piece, brought to the application's output rate and speaker
// layout on the way, so that a file of any length is played in a bounded amount of memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tavlo/audio.h>

class AudioFileReader {
  public:
    AudioFileReader();
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    // Command thread: opens path for reading at sampleRate / layout. False with a one-line
    // reason when the file cannot be read, its channels have no speaker layout, or its rate is
    // outside 1000 to 768000 Hz.
    bool open(const std::string& path, uint32_t sampleRate, tavlo_speaker_layout layout,
              std::string& error);
    // Any thread after open: frames the converted audio lasts, round(file frames × rate /
    // file rate), and its channel count (the layout's).
    size_t frames() const { return totalFrames_; }
    size_t channelCount() const { return channels_; }
    uint32_t sampleRate() const { return sampleRate_; }

    // The one thread that plays the file: fills planes[c][0, n) for every channel with the
    // next n ≤ count frames and returns n; 0 once frames() frames have been given. Audio in
    // the output format already is passed on bit for bit. A read or conversion failure ends
    // the audio early; failed() then tells.
    size_t read(float* const* planes, size_t count);
    // The one thread that plays the file: the next read starts at frame (clamped to frames()).
    // Exact for audio in the output format; with a conversion, from the file frame nearest
    // to it, the converter started afresh. False with error() set when the file cannot seek.
    bool seek(size_t frame);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

  private:
    bool refill(); // converts one more chunk into the queue; false at the end

    struct Source;
    std::unique_ptr<Source> source_;
    uint32_t sampleRate_ = 0;
    size_t channels_ = 0;
    size_t totalFrames_ = 0;
    size_t given_ = 0;
    bool sourceDone_ = false;
    int flushChunks_ = 0;
    std::vector<std::vector<float>> queue_; // converted frames not given yet, per channel
    size_t queueStart_ = 0;                 // frames of queue_ already given
    std::string error_;
};

#pragma once
// Writes 32-bit float WAV piece by piece, so that the output never has to fit in memory.
//
// Frames are gathered into writes of about 256 KiB whatever the size of the pieces handed in
// (a render hands over one packet at a time): the page cache takes a large write in large
// pages, and writes of one packet each cost the kernel about twice as much time as the copy.
// The file carries no PEAK chunk: it would hold the time it was written, so that two renders
// of the same audio would differ, and it would cost a second pass over every sample.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;

class AudioFileWriter {
  public:
    AudioFileWriter();
    ~AudioFileWriter(); // closes a file that was not closed (the result is then lost)
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Command thread. False with a one-line reason when the file cannot be created. Messages
    // name shownPath when given (the final name of a temporary file).
    bool open(const std::string& path, uint32_t sampleRate, size_t channels, std::string& error,
              const std::string& shownPath = {});
    // The one thread that writes (the audio thread during playback). A failure is kept and
    // later writes are skipped; close() reports it. Frames may wait in memory until the next
    // write fills a buffer, or until close.
    void write(const float* const* planes, size_t frames);
    // Command thread: writes what is still gathered and the header. False with a one-line
    // reason when any write or the close failed (a full disk must not pass as success).
    bool close(std::string& error);

  private:
    void writeGathered(); // the writing thread (close's, at the end)

    std::string path_;
    sf_private_tag* file_ = nullptr;
    size_t channels_ = 0;
    std::vector<float> interleaved_; // gathered frames, interleaved
    size_t bufferFrames_ = 0;        // interleaved_ holds this many frames
    size_t gathered_ = 0;            // frames in interleaved_ not written yet
    std::string error_;
};

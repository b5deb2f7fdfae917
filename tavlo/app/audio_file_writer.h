#pragma once
// Writes 32-bit float WAV piece by piece, so that the output never has to fit in memory.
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
    // later writes are skipped; close() reports it.
    void write(const float* const* planes, size_t frames);
    // Command thread: flushes the header. False with a one-line reason when any write or the
    // close failed (a full disk must not pass as success).
    bool close(std::string& error);

  private:
    std::string path_;
    sf_private_tag* file_ = nullptr;
    size_t channels_ = 0;
    std::vector<float> interleaved_;
    std::string error_;
};

/*
 * Writes planar audio through an AudioFileWriter, which takes one pointer per channel; the
 * pointers borrow from audio, which must stay unchanged meanwhile.
 */
#include "wav_file.h"

#include "audio_file_writer.h"

bool writeFloatWav(const std::string& path, const PlanarAudio& audio, std::string& error) {
    AudioFileWriter writer;
    if (!writer.open(path, audio.sampleRate, audio.channelCount(), error))
        return false;
    std::vector<const float*> planes;
    for (const std::vector<float>& channel : audio.channels)
        planes.push_back(channel.data());
    writer.write(planes.data(), audio.frames());
    return writer.close(error);
}

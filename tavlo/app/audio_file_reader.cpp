/*
 * Reads a sound file through libsndfile and hands it out as planar float at the sample rate and
 * speaker layout the caller asked for. open checks the file and sets up a resampler when the
 * formats differ; read then serves frames from a queue per channel and calls refill while that
 * queue is short. seek moves the file position and discards whatever was buffered for the old one.
 * Failures in open go to the caller's string, later ones to error_.
 */
#include "audio_file_reader.h"

#include <algorithm>

#include <sndfile.h>

namespace {
// Frames read from the file per step; bounds every buffer of the reader.
constexpr size_t chunkFrames = 16384;
// Both limits are inclusive.
constexpr uint32_t minimumFileRate = 1000;
constexpr uint32_t maximumFileRate = 768000;

// Trailing silence fed to push the resampler's buffered frames out; more than this many
// chunks of delay would mean something is wrong rather than slow.
constexpr int maxFlushChunks = 64;

struct ResamplerDeleter {
    void operator()(tavlo_resampler_t* resampler) const { tavlo_resampler_destroy(resampler); }
};
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
} // namespace

// What belongs to one open file: the handle, the optional converter and the buffers of one chunk,
// first interleaved as libsndfile delivers it, then split by channel.
struct AudioFileReader::Source {
    std::unique_ptr<SNDFILE, SndfileCloser> file;
    size_t channels = 0;
    std::unique_ptr<tavlo_resampler_t, ResamplerDeleter> resampler; // null: same format
    tavlo_resample_info resampleTo{}; // the conversion, to start it afresh after a seek
    tavlo_resample_info resampleFrom{};
    uint32_t fileRate = 0;
    std::vector<float> interleaved;
    std::vector<std::vector<float>> planes;
};

// Source is complete from here on, which a unique_ptr to it needs in order to delete it.
AudioFileReader::AudioFileReader() = default;
AudioFileReader::~AudioFileReader() = default;

bool AudioFileReader::open(const std::string& path, uint32_t sampleRate,
                           tavlo_speaker_layout layout, std::string& error) {
    SF_INFO info{};
    auto source = std::make_unique<Source>();
    source->file.reset(sf_open(path.c_str(), SFM_READ, &info));
    if (!source->file) {
        // There is no handle to ask after a failed open, so the null argument fetches libsndfile's
        // general error.
        error = "cannot read '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        error = "cannot read '" + path + "': no audio channels";
        return false;
    }
    // A rate far from any audio rate would be converted into an enormous stream (a 1 Hz file
    // at 48 kHz): refused before anything is written.
    if (uint32_t(info.samplerate) < minimumFileRate ||
        uint32_t(info.samplerate) > maximumFileRate) {
        error = "'" + path + "': its sample rate of " + std::to_string(info.samplerate) +
                " Hz is outside what the resampler converts (" + std::to_string(minimumFileRate) +
                " to " + std::to_string(maximumFileRate) + " Hz)";
        return false;
    }
    source->channels = size_t(info.channels);
    source->fileRate = uint32_t(info.samplerate);
    channels_ = tavlo_speaker_layout_channels(layout);
    sampleRate_ = sampleRate;
    const uint64_t fileFrames = info.frames > 0 ? uint64_t(info.frames) : 0;
    // Length in output frames, rounded to the nearest: 1000 frames at 44100 Hz become 1088 at
    // 48000 Hz. An unknown or negative length counts as 0, and read then gives nothing.
    totalFrames_ = size_t((fileFrames * sampleRate + uint32_t(info.samplerate) / 2) /
                          uint32_t(info.samplerate));
    // With equal rate and channel count the resampler stays null, and refill copies the planes
    // straight into the queue.
    if (uint32_t(info.samplerate) != sampleRate || source->channels != channels_) {
        tavlo_speaker_layout fileLayout = tavlo_speaker_layout_for_channels(
            uint32_t(std::min<size_t>(source->channels, TAVLO_MAX_AUDIO_CHANNELS + 1)));
        if (fileLayout == TAVLO_SPEAKERS_UNKNOWN) {
            error = "'" + path + "': cannot convert " + std::to_string(source->channels) +
                    " channels: no speaker layout has that many";
            return false;
        }
        tavlo_resample_info dst{sampleRate, TAVLO_AUDIO_FORMAT_FLOAT_PLANAR, layout};
        tavlo_resample_info src{uint32_t(info.samplerate), TAVLO_AUDIO_FORMAT_FLOAT_PLANAR,
                                fileLayout};
        source->resampler.reset(tavlo_resampler_create(&dst, &src));
        source->resampleTo = dst;
        source->resampleFrom = src;
        if (!source->resampler) {
            error =
                "'" + path + "': cannot convert the audio to " + std::to_string(sampleRate) + " Hz";
            return false;
        }
    }
    // Sized once for a full chunk; refill reads at most chunkFrames at a time and relies on that
    // room.
    source->interleaved.resize(chunkFrames * source->channels);
    source->planes.assign(source->channels, std::vector<float>(chunkFrames));
    queue_.assign(channels_, {});
    for (std::vector<float>& channel : queue_)
        channel.reserve(2 * chunkFrames);
    // Installed as the last step, so on a reader that never had a file a failed open leaves
    // source_ null, and read gives 0 and seek false.
    source_ = std::move(source);
    return true;
}

// Appends the next chunk to the queue. True means that calling again may bring more, even if this
// call added no frames; false means the end or an error, with error_ telling which.
bool AudioFileReader::refill() {
    Source& source = *source_;
    // Drop what was given already, so that the queue never grows past a few chunks.
    for (std::vector<float>& channel : queue_)
        channel.erase(channel.begin(), channel.begin() + ptrdiff_t(queueStart_));
    // The consumed frames are gone from the front, so the read position starts at 0 again.
    queueStart_ = 0;

    size_t got = 0;
    if (!sourceDone_) {
        // Counts are in frames, not samples; the last chunk may be shorter than asked.
        sf_count_t read =
            sf_readf_float(source.file.get(), source.interleaved.data(), sf_count_t(chunkFrames));
        got = read > 0 ? size_t(read) : 0;
        if (got == 0) {
            // Remembered so that the later flushing calls leave the file alone and go on with got
            // at 0.
            sourceDone_ = true;
            if (sf_error(source.file.get()) != SF_ERR_NO_ERROR)
                error_ = std::string("reading failed: ") + sf_strerror(source.file.get());
        }
        for (size_t f = 0; f < got; ++f)
            for (size_t c = 0; c < source.channels; ++c)
                source.planes[c][f] = source.interleaved[f * source.channels + c];
    }
    // Channel counts are equal here, so planes and queues pair up one to one. At the end of the
    // file got is 0, nothing is inserted and the answer is false.
    if (!source.resampler) {
        for (size_t c = 0; c < channels_; ++c)
            queue_[c].insert(queue_[c].end(), source.planes[c].begin(),
                             source.planes[c].begin() + ptrdiff_t(got));
        return got > 0;
    }
    if (got == 0) {
        // The file is over: silence pushes out what the resampler still holds.
        if (!error_.empty() || ++flushChunks_ > maxFlushChunks)
            return false;
        // Up to 64 silent chunks are fed, and the next call gives up. The planes still hold old
        // samples and must be cleared first. Surplus silence does not reach the caller, because
        // read stops at totalFrames_.
        got = chunkFrames;
        for (std::vector<float>& plane : source.planes)
            std::fill(plane.begin(), plane.end(), 0.0f);
    }
    const uint8_t* planes[TAVLO_MAX_AUDIO_PLANES] = {};
    for (size_t c = 0; c < source.channels && c < TAVLO_MAX_AUDIO_PLANES; ++c)
        planes[c] = reinterpret_cast<const uint8_t*>(source.planes[c].data());
    uint8_t* converted[TAVLO_MAX_AUDIO_PLANES] = {};
    uint32_t convertedFrames = 0;
    if (!tavlo_resampler_resample(source.resampler.get(), converted, &convertedFrames, nullptr,
                                  planes, uint32_t(got))) {
        error_ = "the resampler failed";
        return false;
    }
    for (size_t c = 0; c < channels_; ++c) {
        const float* samples = reinterpret_cast<const float*>(converted[c]);
        queue_[c].insert(queue_[c].end(), samples, samples + convertedFrames);
    }
    // True even for zero converted frames, since a resampler may hold back a whole chunk before it
    // delivers.
    return true;
}

// Needs channels_ plane pointers, each with room for count floats. Returns fewer frames than asked
// at the end of the file or after an error.
size_t AudioFileReader::read(float* const* planes, size_t count) {
    if (!source_)
        return 0;
    // The unsigned difference relies on given_ not exceeding totalFrames_: read adds at most this
    // difference, and seek clamps to the total.
    count = std::min(count, totalFrames_ - given_);
    // The channels are filled and consumed in step, so the first one speaks for all.
    while (queue_.front().size() - queueStart_ < count) {
        if (!refill())
            break;
    }
    const size_t available = queue_.empty() ? 0 : queue_.front().size() - queueStart_;
    const size_t n = std::min(count, available);
    for (size_t c = 0; c < channels_; ++c)
        std::copy_n(queue_[c].begin() + ptrdiff_t(queueStart_), n, planes[c]);
    // Only the index moves here; the next refill erases the consumed frames.
    queueStart_ += n;
    given_ += n;
    return n;
}

// Takes a position in output frames; one beyond the end is moved to the end.
bool AudioFileReader::seek(size_t frame) {
    if (!source_)
        return false;
    Source& source = *source_;
    frame = std::min(frame, totalFrames_);
    // Output frame 48000 at 48000 Hz maps to file frame 44100 in a 44100 Hz file, rounded to the
    // nearest. Without a resampler the rates are equal and the position carries over.
    const uint64_t fileFrame =
        source.resampler ? (uint64_t(frame) * source.fileRate + sampleRate_ / 2) / sampleRate_
                         : uint64_t(frame);
    if (sf_seek(source.file.get(), sf_count_t(fileFrame), SEEK_SET) < 0) {
        error_ = std::string("seeking failed: ") + sf_strerror(source.file.get());
        return false;
    }
    if (source.resampler) {
        // The old resampler may still hold samples from before the jump, which would sound at the
        // new position.
        source.resampler.reset(tavlo_resampler_create(&source.resampleTo, &source.resampleFrom));
        if (!source.resampler) {
            error_ = "the resampler failed";
            return false;
        }
    }
    for (std::vector<float>& channel : queue_)
        channel.clear();
    queueStart_ = 0;
    given_ = frame;
    // Clearing the end mark and the flush count lets a reader that had reached the end read again.
    sourceDone_ = false;
    flushChunks_ = 0;
    return true;
}

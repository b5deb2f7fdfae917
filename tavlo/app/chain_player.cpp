#include "chain_player.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "app_thread.h"

namespace {
// How much silence may follow the input before we give up on the chain returning the rest:
// ten seconds of audio, and never fewer than 64 packets. A filter that lags by more than
// that is broken, and waiting for it would hang the command.
size_t silenceLimit(uint32_t sampleRate, uint32_t packetFrames) {
    return std::max<size_t>(size_t(sampleRate) * 10, size_t(packetFrames) * 64);
}
} // namespace

ChainPlayer::ChainPlayer(tavlo_source_t* source, const PlanarAudio& input, uint32_t packetFrames)
    : source_(source), input_(input), packetFrames_(packetFrames) {
    result_.output.sampleRate = input.sampleRate;
    result_.output.channels.assign(input.channelCount(), {});
    for (std::vector<float>& channel : result_.output.channels)
        channel.reserve(input.frames() + packetFrames);
}

ChainPlayer::~ChainPlayer() {
    if (thread_.joinable())
        finish();
}

void ChainPlayer::start() {
    ASSERT_APP_THREAD(AppThread::Command);
    tavlo_source_add_audio_capture_callback(source_, &ChainPlayer::capture, this);
    captureAdded_ = true;
    thread_ = std::thread([this] { play(); });
}

PlaybackResult ChainPlayer::finish() {
    ASSERT_APP_THREAD(AppThread::Command);
    if (thread_.joinable())
        thread_.join();
    if (captureAdded_) {
        tavlo_source_remove_audio_capture_callback(source_, &ChainPlayer::capture, this);
        captureAdded_ = false;
    }
    return std::move(result_);
}

void ChainPlayer::play() {
    setCurrentAppThread(AppThread::Audio);
    const auto started = std::chrono::steady_clock::now();
    const size_t channelCount = input_.channelCount();
    const size_t totalFrames = input_.frames();
    const size_t maxSilence = silenceLimit(input_.sampleRate, packetFrames_);

    // Each packet is a copy: a filter may work in place on the planes it is handed, and the
    // input must stay as it was for the statistics and the plot.
    std::vector<std::vector<float>> packetPlanes(channelCount, std::vector<float>(packetFrames_));
    tavlo_audio_data packet{};

    size_t sent = 0;     // input frames handed over
    size_t streamed = 0; // all frames handed over, silence included (for timestamps)
    result_.complete = true;
    while (result_.output.frames() < totalFrames) {
        uint32_t frames = packetFrames_;
        if (sent < totalFrames) {
            frames = uint32_t(std::min<size_t>(packetFrames_, totalFrames - sent));
            for (size_t c = 0; c < channelCount; ++c)
                std::copy_n(input_.channels[c].begin() + ptrdiff_t(sent), frames,
                            packetPlanes[c].begin());
        } else {
            if (result_.silenceFrames >= maxSilence) {
                result_.complete = false;
                break;
            }
            for (size_t c = 0; c < channelCount; ++c)
                std::fill(packetPlanes[c].begin(), packetPlanes[c].end(), 0.0f);
            result_.silenceFrames += frames;
        }
        // The chain gets the packet record itself; set it up afresh every time rather than
        // trust that no filter changed its plane pointers.
        for (size_t c = 0; c < TAVLO_MAX_AUDIO_PLANES; ++c)
            packet.data[c] =
                c < channelCount ? reinterpret_cast<uint8_t*>(packetPlanes[c].data()) : nullptr;
        packet.frames = frames;
        // Timestamps follow the frame count exactly, so the chain sees one unbroken stream.
        packet.timestamp =
            firstTimestampNs + uint64_t(streamed) * 1000000000ull / input_.sampleRate;
        tavlo_source_output_audio(source_, &packet);
        streamed += frames;
        if (sent < totalFrames) {
            sent += frames;
            framesSent_.store(sent, std::memory_order_relaxed);
        }
    }
    for (std::vector<float>& channel : result_.output.channels)
        channel.resize(std::min(channel.size(), totalFrames));
    result_.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    finished_.store(true, std::memory_order_release);
}

void ChainPlayer::capture(void* param, tavlo_source_t*, const tavlo_audio_data* audio, bool) {
    ASSERT_APP_THREAD(AppThread::Audio);
    auto* self = static_cast<ChainPlayer*>(param);
    PlanarAudio& output = self->result_.output;
    for (size_t c = 0; c < output.channelCount(); ++c) {
        std::vector<float>& channel = output.channels[c];
        if (const auto* samples = reinterpret_cast<const float*>(audio->data[c]))
            channel.insert(channel.end(), samples, samples + audio->frames);
        else
            channel.insert(channel.end(), audio->frames, 0.0f); // a filter dropped the plane
    }
}

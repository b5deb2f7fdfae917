#include "chain_player.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "app_thread.h"

namespace {
// How much silence may follow the input before we give up on the chain returning the rest:
// ten seconds of audio, and never fewer than 64 packets, beyond the latency we cut. A filter
// that lags by more than that is broken, and waiting for it would hang the command.
size_t silenceLimit(uint32_t sampleRate, uint32_t packetFrames) {
    return std::max<size_t>(size_t(sampleRate) * 10, size_t(packetFrames) * 64);
}

using Planes = std::vector<std::vector<float>>;

// The packet record for planes; set up afresh for every packet rather than trust that no
// filter changed its plane pointers.
void pointPacketAt(tavlo_audio_data& packet, Planes& planes, uint32_t frames, uint64_t timestamp) {
    for (size_t c = 0; c < TAVLO_MAX_AUDIO_PLANES; ++c)
        packet.data[c] = c < planes.size() ? reinterpret_cast<uint8_t*>(planes[c].data()) : nullptr;
    packet.frames = frames;
    packet.timestamp = timestamp;
}

std::vector<float*> pointersOf(Planes& planes) {
    std::vector<float*> pointers;
    for (std::vector<float>& plane : planes)
        pointers.push_back(plane.data());
    return pointers;
}
} // namespace

ChainPlayer::ChainPlayer(const PlaybackPlan& plan, AudioTap& inputTap, AudioTap& outputTap,
                         AudioFileWriter& writer)
    : plan_(plan), inputTap_(inputTap), outputTap_(outputTap), writer_(writer),
      wantedFrames_(plan.input->frames()) {}

ChainPlayer::~ChainPlayer() {
    if (thread_.joinable())
        finish();
}

void ChainPlayer::start() {
    ASSERT_APP_THREAD(AppThread::Command);
    tavlo_source_add_audio_capture_callback(plan_.source, &ChainPlayer::capture, this);
    captureAdded_ = true;
    thread_ = std::thread([this] { play(); });
}

PlaybackResult ChainPlayer::finish() {
    ASSERT_APP_THREAD(AppThread::Command);
    if (thread_.joinable())
        thread_.join();
    if (captureAdded_) {
        tavlo_source_remove_audio_capture_callback(plan_.source, &ChainPlayer::capture, this);
        captureAdded_ = false;
    }
    return result_;
}

void ChainPlayer::play() {
    setCurrentAppThread(AppThread::Audio);
    nameCurrentThread("tavlo-audio");
    const auto started = std::chrono::steady_clock::now();
    AudioFileReader& input = *plan_.input;
    const size_t channelCount = input.channelCount();
    const uint32_t packetFrames = plan_.packetFrames;
    const size_t maxSilence = silenceLimit(input.sampleRate(), packetFrames) + plan_.skipFrames;

    // Each packet is a buffer of ours: a filter may work in place on the planes it is handed.
    Planes packetPlanes(channelCount, std::vector<float>(packetFrames));
    std::vector<float*> packetPointers = pointersOf(packetPlanes);
    Planes sidechainPlanes;
    std::vector<float*> sidechainPointers;
    if (plan_.sidechainSource && plan_.sidechain) {
        sidechainPlanes.assign(plan_.sidechain->channelCount(), std::vector<float>(packetFrames));
        sidechainPointers = pointersOf(sidechainPlanes);
    }
    tavlo_audio_data packet{};
    tavlo_audio_data sidechainPacket{};

    bool inputOver = false;
    size_t sent = 0;     // input frames handed over
    size_t streamed = 0; // all frames handed over, silence included (for timestamps)
    result_.complete = true;
    for (Planes* planes : {&packetPlanes, &sidechainPlanes})
        for (std::vector<float>& plane : *planes)
            std::fill(plane.begin(), plane.end(), 0.0f);
    while (streamed < plan_.prerollFrames) {
        const uint32_t frames =
            uint32_t(std::min<size_t>(packetFrames, plan_.prerollFrames - streamed));
        const uint64_t timestamp =
            firstTimestampNs + uint64_t(streamed) * 1000000000ull / input.sampleRate();
        if (!sidechainPlanes.empty()) {
            pointPacketAt(sidechainPacket, sidechainPlanes, frames, timestamp);
            tavlo_source_output_audio(plan_.sidechainSource, &sidechainPacket);
        }
        // A filter may have written into the planes: silence again for every packet.
        for (std::vector<float>& plane : packetPlanes)
            std::fill(plane.begin(), plane.end(), 0.0f);
        pointPacketAt(packet, packetPlanes, frames, timestamp);
        tavlo_source_output_audio(plan_.source, &packet);
        streamed += frames;
    }
    while (result_.outputFrames < wantedFrames_) {
        uint32_t frames = packetFrames;
        if (!inputOver) {
            frames = uint32_t(input.read(packetPointers.data(), packetFrames));
            if (frames == 0) {
                // Shorter than its header said, or unreadable: the output ends where it did.
                inputOver = true;
                if (sent < wantedFrames_) {
                    result_.inputError = input.failed() ? input.error() : "the file ended early";
                    wantedFrames_ = sent;
                    continue;
                }
            } else {
                inputTap_.add(packetPointers.data(), channelCount, frames);
            }
        }
        if (inputOver) {
            if (result_.silenceFrames >= maxSilence) {
                result_.complete = false;
                break;
            }
            for (std::vector<float>& plane : packetPlanes)
                std::fill(plane.begin(), plane.end(), 0.0f);
            result_.silenceFrames += frames;
        }
        // Timestamps follow the frame count exactly, so the chain sees one unbroken stream.
        const uint64_t timestamp =
            firstTimestampNs + uint64_t(streamed) * 1000000000ull / input.sampleRate();
        if (!sidechainPlanes.empty()) {
            size_t got = plan_.sidechain->read(sidechainPointers.data(), frames);
            for (std::vector<float>& plane : sidechainPlanes)
                std::fill(plane.begin() + ptrdiff_t(got), plane.begin() + frames, 0.0f);
            pointPacketAt(sidechainPacket, sidechainPlanes, frames, timestamp);
            tavlo_source_output_audio(plan_.sidechainSource, &sidechainPacket);
        }
        pointPacketAt(packet, packetPlanes, frames, timestamp);
        tavlo_source_output_audio(plan_.source, &packet);
        streamed += frames;
        if (!inputOver) {
            sent += frames;
            framesSent_.store(sent, std::memory_order_relaxed);
            if (plan_.framesSentTotal) // lock-free: one atomic add per packet
                plan_.framesSentTotal->fetch_add(frames, std::memory_order_relaxed);
            inputOver = sent >= wantedFrames_;
        }
    }
    result_.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    finished_.store(true, std::memory_order_release);
}

void ChainPlayer::capture(void* param, tavlo_source_t*, const tavlo_audio_data* audio, bool) {
    ASSERT_APP_THREAD(AppThread::Audio);
    auto* self = static_cast<ChainPlayer*>(param);
    size_t begin = 0;
    size_t frames = audio->frames;
    // The effects' latency: the first frames the chain returns come before the input's first.
    if (self->capturedFrames_ < self->plan_.skipFrames)
        begin = std::min(frames, self->plan_.skipFrames - self->capturedFrames_);
    self->capturedFrames_ += frames;
    const size_t room = self->wantedFrames_ - self->result_.outputFrames;
    const size_t take = std::min(frames - begin, room);
    if (take == 0)
        return;
    const size_t channels = self->plan_.input->channelCount();
    const float* planes[TAVLO_MAX_AUDIO_PLANES] = {};
    for (size_t c = 0; c < channels; ++c) {
        // A filter that dropped a plane gives silence there.
        if (const auto* samples = reinterpret_cast<const float*>(audio->data[c]))
            planes[c] = samples + begin;
    }
    self->writer_.write(planes, take);
    self->outputTap_.add(planes, channels, take);
    self->result_.outputFrames += take;
}

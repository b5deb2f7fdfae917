#include "gui/audio_output.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <rtaudio/RtAudio.h>

#include "app_thread.h"
#include "gui/audio_health.h"

namespace {

// How often a silent output with nothing to play looks whether playback has started.
constexpr auto restingInterval = std::chrono::milliseconds(100);

// A thread that renders into a scratch buffer once per period, on a steady-clock schedule,
// so that the chain runs as it would with a device: in real time, not as fast as it can.
class SilentOutput : public AudioOutput {
  public:
    SilentOutput(const AudioOutputRequest& request, Render render, AudioHealth& health,
                 std::string reason)
        : request_(request), render_(std::move(render)), health_(health),
          reason_(std::move(reason)), thread_([this] { loop(); }) {}
    ~SilentOutput() override {
        stopping_.store(true);
        thread_.join();
    }
    std::string description() const override {
        return "Audio: silent output, real-time pace (" + reason_ + ")";
    }
    bool isDevice() const override { return false; }

  private:
    // audio thread
    void loop() {
        prepareAudioThread(health_, false);
        std::vector<float> scratch(size_t(request_.periodFrames) * request_.channels);
        const auto period = std::chrono::nanoseconds(uint64_t(request_.periodFrames) *
                                                     1000000000ull / request_.sampleRate);
        const auto periodNs = uint64_t(period.count());
        auto deadline = std::chrono::steady_clock::now();
        while (!stopping_.load()) {
            // A device would play this period's audio from deadline + one period on (the
            // previous period is playing meanwhile): ready later than that, it is late.
            const uint64_t dueNs = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                deadline.time_since_epoch())
                                                .count()) +
                                   periodNs;
            const uint64_t start = AudioHealth::steadyNs();
            if (!render_(scratch.data(), request_.periodFrames)) {
                // Nothing plays: look again a little later, and start afresh from then.
                std::this_thread::sleep_for(restingInterval);
                deadline = std::chrono::steady_clock::now();
                continue;
            }
            health_.periodRendered(start, AudioHealth::steadyNs(), dueNs, periodNs);
            deadline += period;
            const auto now = std::chrono::steady_clock::now();
            if (deadline < now - 10 * period)
                deadline = now; // after a stall, do not race to catch up
            std::this_thread::sleep_until(deadline);
        }
    }

    const AudioOutputRequest request_;
    const Render render_;
    AudioHealth& health_;
    const std::string reason_;
    std::atomic<bool> stopping_{false};
    std::thread thread_; // last: starts once everything above is set
};

class DeviceOutput : public AudioOutput {
  public:
    DeviceOutput(const AudioOutputRequest& request, Render render, AudioHealth& health)
        : request_(request), render_(std::move(render)), health_(health) {}
    ~DeviceOutput() override {
        try {
            if (audio_.isStreamRunning())
                audio_.stopStream();
            if (audio_.isStreamOpen())
                audio_.closeStream();
        } catch (const RtAudioError&) {
        }
    }
    // Main thread: false with a reason when no device could be opened.
    bool open(std::string& reason) {
        audio_.showWarnings(false);
        try {
            if (audio_.getDeviceCount() == 0) {
                reason = "no sound device";
                return false;
            }
            RtAudio::StreamParameters parameters;
            parameters.deviceId = audio_.getDefaultOutputDevice();
            parameters.nChannels = request_.channels;
            RtAudio::StreamOptions options;
            options.flags = RTAUDIO_MINIMIZE_LATENCY | RTAUDIO_SCHEDULE_REALTIME;
            options.streamName = "Tavlo";
            unsigned int frames = request_.periodFrames;
            audio_.openStream(&parameters, nullptr, RTAUDIO_FLOAT32, request_.sampleRate, &frames,
                              &DeviceOutput::callback, this, &options);
            deviceName_ = audio_.getDeviceInfo(parameters.deviceId).name;
            periodFrames_ = frames;
            audio_.startStream();
            return true;
        } catch (const RtAudioError& error) {
            reason = "no sound device: " + error.getMessage();
            return false;
        }
    }
    std::string description() const override {
        return "Audio: " + RtAudio::getApiDisplayName(apiOf()) + ", " + deviceName_ + " (" +
               std::to_string(request_.sampleRate) + " Hz, " + std::to_string(periodFrames_) +
               " frames)";
    }
    bool isDevice() const override { return true; }

  private:
    RtAudio::Api apiOf() const { return const_cast<RtAudio&>(audio_).getCurrentApi(); }
    // audio thread (RtAudio's callback thread)
    static int callback(void* output, void*, unsigned int frames, double,
                        RtAudioStreamStatus status, void* self) {
        static_cast<DeviceOutput*>(self)->period(static_cast<float*>(output), frames, status);
        return 0;
    }
    void period(float* output, unsigned int frames, RtAudioStreamStatus status) {
        if (!threadPrepared_) {
            // Once, in the first callback: RtAudio made the thread and asked for real-time
            // scheduling itself (RTAUDIO_SCHEDULE_REALTIME); only its name and the outcome
            // are ours to set and read.
            prepareAudioThread(health_, true);
            threadPrepared_ = true;
        }
        if (status & RTAUDIO_OUTPUT_UNDERFLOW)
            health_.underflow();
        const uint64_t periodNs = uint64_t(frames) * 1000000000ull / request_.sampleRate;
        const uint64_t start = AudioHealth::steadyNs();
        render_(output, frames);
        // The device asks for a period as the previous one starts to play: a render that
        // takes longer than a period is late.
        health_.periodRendered(start, AudioHealth::steadyNs(), start + periodNs, periodNs);
    }

    const AudioOutputRequest request_;
    const Render render_;
    AudioHealth& health_;
    bool threadPrepared_ = false; // audio thread
    RtAudio audio_;
    std::string deviceName_;
    unsigned int periodFrames_ = 0;
};

} // namespace

std::unique_ptr<AudioOutput> openAudioOutput(const AudioOutputRequest& request,
                                             AudioOutput::Render render, AudioHealth& health) {
    ASSERT_APP_THREAD(AppThread::Main);
    if (request.silent)
        return std::make_unique<SilentOutput>(request, std::move(render), health, "as requested");
    auto device = std::make_unique<DeviceOutput>(request, render, health);
    std::string reason;
    if (device->open(reason))
        return device;
    device.reset();
    return std::make_unique<SilentOutput>(request, std::move(render), health, reason);
}

/*
 * Plays audio through RtAudio or, when that is not wanted or fails to start, calls the same render
 * function from a timed thread whose samples go nowhere. openAudioOutput picks one of the two on
 * the main thread and hands back an output that is already running. From then on an audio thread
 * pulls interleaved frames through render, until destroying the output stops it.
 */
#include "gui/audio_output.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <rtaudio/RtAudio.h>

#include "app_thread.h"

namespace {

// A thread that renders into a scratch buffer once per period, on a steady-clock schedule,
// so that the chain runs as it would with a device: in real time, not as fast as it can.
class SilentOutput : public AudioOutput {
  public:
    SilentOutput(const AudioOutputRequest& request, Render render, std::string reason)
        : request_(request), render_(std::move(render)), reason_(std::move(reason)),
          thread_([this] { loop(); }) {}
    // The loop looks at the flag once per period, so join can wait for a render and a sleep under
    // way to finish. Only then may the members the thread uses go.
    ~SilentOutput() override {
        stopping_.store(true);
        thread_.join();
    }
    std::string description() const override {
        return "Audio: silent output, real-time pace (" + reason_ + ")";
    }
    bool isDevice() const override { return false; }

  private:
    void loop() {
        setCurrentAppThread(AppThread::Audio);
        std::vector<float> scratch(size_t(request_.periodFrames) * request_.channels);
        // 480 frames at 48000 Hz give 480 × 1000000000 / 48000 = 10000000 ns, or 10 ms. The
        // widening to 64 bits comes before the multiplication, which would overflow 32 bits.
        const auto period = std::chrono::nanoseconds(uint64_t(request_.periodFrames) *
                                                     1000000000ull / request_.sampleRate);
        auto deadline = std::chrono::steady_clock::now();
        while (!stopping_.load()) {
            render_(scratch.data(), request_.periodFrames);
            // Stepping from the last deadline rather than from now keeps render time and late
            // wake-ups from adding up. A thread up to ten periods late catches up by sleeping
            // less.
            deadline += period;
            const auto now = std::chrono::steady_clock::now();
            if (deadline < now - 10 * period)
                deadline = now; // after a stall, do not race to catch up
            std::this_thread::sleep_until(deadline);
        }
    }

    const AudioOutputRequest request_;
    const Render render_;
    const std::string reason_;
    std::atomic<bool> stopping_{false};
    std::thread thread_; // last: starts once everything above is set
};

class DeviceOutput : public AudioOutput {
  public:
    DeviceOutput(const AudioOutputRequest& request, Render render)
        : request_(request), render_(std::move(render)) {}
    ~DeviceOutput() override {
        // An RtAudioError leaving a destructor would end the program, so it is swallowed. The
        // stream has to stop while render_ is alive, because the callback reaches it through a raw
        // pointer.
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
            // RtAudio may change the buffer size and writes the one it uses back here, so
            // periodFrames_ and the description give the real size, not the requested one.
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
    static int callback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus,
                        void* self) {
        setCurrentAppThread(AppThread::Audio);
        static_cast<DeviceOutput*>(self)->render_(static_cast<float*>(output), frames);
        return 0;
    }

    const AudioOutputRequest request_;
    const Render render_;
    RtAudio audio_;
    std::string deviceName_;
    unsigned int periodFrames_ = 0;
};

} // namespace

std::unique_ptr<AudioOutput> openAudioOutput(const AudioOutputRequest& request,
                                             AudioOutput::Render render) {
    ASSERT_APP_THREAD(AppThread::Main);
    if (request.silent)
        return std::make_unique<SilentOutput>(request, std::move(render), "as requested");
    // render is copied, not moved, because the silent output still needs it if the device fails.
    auto device = std::make_unique<DeviceOutput>(request, render);
    std::string reason;
    if (device->open(reason))
        return device;
    // A stream that opened but failed to start is closed here, before the silent thread begins to
    // call the same render function.
    device.reset();
    return std::make_unique<SilentOutput>(request, std::move(render), reason);
}

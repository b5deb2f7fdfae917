/*
 * Creates a temporary vst3_filter for one effect, reads its status once, and can push silence
 * through it. Creating, attaching and releasing sources goes through the settings thread, while
 * settle feeds audio from a short-lived thread that it joins before detaching the filter. The
 * probe's numbered name links the filter to its lines in EffectLoadLog.
 */
#include "effect_probe.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <tavlo/audio.h>

#include "app_runtime.h"
#include "app_thread.h"
#include "command_error.h"
#include "data_ref.h"
#include "file_source.h"
#include "vst3_filter_keys.h"

namespace {
std::atomic<int> probeCount{0};
} // namespace

EffectProbe::EffectProbe(AppRuntime& runtime, const std::string& bundlePath,
                         const std::string& classId, const std::string& label)
    : runtime_(runtime), name_("probe " + std::to_string(++probeCount)) {
    if (!tavlo_find_source_info(vst3_filter_keys::kFilterType))
        throw usageError("unknown filter type 'vst3_filter'");
    DataRef settings = DataRef::created();
    tavlo_data_set_string(settings.get(), vst3_filter_keys::kPath, bundlePath.c_str());
    tavlo_data_set_string(settings.get(), vst3_filter_keys::kPlugin, classId.c_str());
    tavlo_data_set_string(settings.get(), vst3_filter_keys::kName, label.c_str());
    filter_ = runtime.settings().run([&] {
        return tavlo_source_create(vst3_filter_keys::kFilterType, name_.c_str(), settings.get());
    });
    // A throw here skips the destructor, which is fine because there is no filter to release.
    if (!filter_)
        throw CommandError(exitFailure, "a vst3_filter could not be created");
    // A snapshot from right after creation; settle does not refresh it.
    status_ = queryEffectStatus(runtime, filter_);
}

EffectProbe::~EffectProbe() {
    tavlo_source_t* filter = filter_;
    runtime_.settings().run([filter] { tavlo_source_release(filter); });
}

std::string EffectProbe::failure(const EffectLoadLog& log) const {
    std::string reasons;
    for (const std::string& line : log.failureLines(name_))
        reasons += (reasons.empty() ? "" : "; ") + line;
    return reasons.empty() ? "no reason was logged" : reasons;
}

void EffectProbe::settle(size_t channels) {
    // Enough 10 ms packets to fill the longest fixed block, and then one more.
    constexpr int packets = 12;
    const uint32_t rate = tavlo_audio_output_sample_rate(tavlo_get_audio());
    // 10 ms of audio, rounded down: 480 frames at 48000 Hz. A rate below 100 gives 0 and ends the
    // call.
    const uint32_t frames = rate / 100;
    if (frames == 0)
        return;
    tavlo_source_t* filter = filter_;
    tavlo_source_t* source = runtime_.settings().run([&] {
        DataRef settings = DataRef::created();
        tavlo_source_t* created =
            tavlo_source_create(fileSourceTypeId, (name_ + " source").c_str(), settings.get());
        if (created)
            tavlo_source_filter_add(created, filter);
        return created;
    });
    if (!source)
        return;
    std::thread audio([&] {
        setCurrentAppThread(AppThread::Audio);
        // The zero-filled planes are the silence; they must outlive the loop, since the packet
        // only points into them.
        std::vector<std::vector<float>> planes(channels, std::vector<float>(frames));
        tavlo_audio_data packet{};
        // Stops at the packet's plane limit to stay inside its data array; planes beyond the
        // channels stay null.
        for (size_t channel = 0; channel < channels && channel < TAVLO_MAX_AUDIO_PLANES; ++channel)
            packet.data[channel] = reinterpret_cast<uint8_t*>(planes[channel].data());
        packet.frames = frames;
        for (int index = 0; index < packets; ++index) {
            // Nanoseconds, 10 ms apart: packet 3 is stamped 30000000.
            packet.timestamp = uint64_t(index) * 10000000ull;
            tavlo_source_output_audio(source, &packet);
        }
    });
    // Joined before the detach, so no packet is being pushed while the filter is removed. Only the
    // source is released below; the filter stays with the probe until its destructor.
    audio.join();
    runtime_.settings().run([&] {
        tavlo_source_filter_remove(source, filter);
        tavlo_source_release(source);
    });
}


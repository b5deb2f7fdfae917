// Linked mono instances: loading them, linking them, and host-set parameters that reach all.
#include "hosting/vst3_linked_instances.h"

#include "hosting/speaker_arrangement.h"
#include "hosting/vst3_plugin.h"

#include <QCoreApplication>

#include <tavlo/base.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

std::unique_ptr<VST3Plugin> loadLinkedMonoInstances(Vst3AudioData* owner,
                                                    const std::string& classId,
                                                    const std::string& bundlePath,
                                                    int32_t sampleRate, int32_t maxBlockSize,
                                                    int32_t channels) {
    // A single channel has nothing to link, so null means either this or a failed load.
    if (channels < 2)
        return nullptr;
    std::unique_ptr<VST3Plugin> lead;
    for (int32_t channel = 0; channel < channels; ++channel) {
        auto instance = std::make_unique<VST3Plugin>(owner);
        // Returning here destroys the lead and, through it, the followers linked so far, so the
        // caller does not get a partial set.
        if (!instance->load(classId, bundlePath, sampleRate, maxBlockSize, orvane::kSpeakerMono))
            return nullptr;
        // Channel 0 becomes the lead and the others its followers in channel order: six channels
        // give one lead and five followers.
        if (!lead)
            lead = std::move(instance);
        else
            lead->linkInstance(std::move(instance));
    }
    tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] %s runs as %d linked mono instances",
              lead->name().c_str(), static_cast<int>(channels));
    return lead;
}

void VST3Plugin::linkInstance(std::unique_ptr<VST3Plugin> follower) {
    // Destroyed by the leading instance's destructor, on the Qt main thread; queued drains of
    // its output changes run there too.
    if (QCoreApplication* app = QCoreApplication::instance())
        follower->moveToThread(app->thread());
    follower->leader = this;
    linkedInstances.push_back(std::move(follower));
}

void VST3Plugin::setParameterNormalized(ParamID id, ParamValue value) {
    if (controller != nullptr)
        controller->setParamNormalized(id, value);
    queueParameterValue(id, value);
}

void VST3Plugin::queueParameterValue(ParamID id, ParamValue value) {
    // An id the controller never listed has no slot; the processor cannot know it either.
    for (int32_t i = 0; i < instanceCount(); ++i)
        instance(i).inSlots.write(id, value);
}

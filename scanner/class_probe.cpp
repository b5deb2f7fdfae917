/*
 * Instantiates one audio class, asks it what a host has to know and returns the answers as traits.
 * probeAudioClass sets up component and controller, reads the counts and the editor from the
 * controller, then hands the audio side to probeBuses. That plans the buses once, negotiates each
 * host layout against the plan and last measures the latency at one accepted layout. The order
 * matters: negotiation changes the effect's arrangement, and the latency step needs the fixed
 * block size stored earlier. A missing interface or main bus sets probeError and keeps what was
 * read before.
 */
#include "scanner/class_probe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>
#include <public.sdk/source/vst/hosting/plugprovider.h>
#include <public.sdk/source/vst/utility/stringconvert.h>

#include "hosting/fixed_block_effects.h"
#include "hosting/speaker_arrangement.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The host layouts the filter can be asked to run at, in the order they are tried.
constexpr tavlo_speaker_layout kHostLayouts[] = {
    TAVLO_SPEAKERS_MONO,    TAVLO_SPEAKERS_STEREO,  TAVLO_SPEAKERS_2POINT1, TAVLO_SPEAKERS_4POINT0,
    TAVLO_SPEAKERS_4POINT1, TAVLO_SPEAKERS_5POINT1, TAVLO_SPEAKERS_7POINT1,
};

// The probe's host context: the SDK's host application under the host's own name, since
// some effects look at the name.
class ProbeHostApp : public HostApplication {
  public:
    tresult PLUGIN_API getName(String128 name) override {
        if (name == nullptr)
            return kInvalidArgument;
        return VST3::StringConvert::convert("Orvane Host", name) ? kResultTrue : kInternalError;
    }
};

// The buses as the filter reads them: the first main input, the first mono or stereo
// auxiliary input as side-chain, the first main output; every other bus keeps its own
// arrangement.
struct BusPlan {
    int32 inputs = 0, outputs = 0;
    // Bus indexes; -1 means that no such bus was found.
    int32 mainInput = -1, sidechain = -1, mainOutput = -1;
    int sidechainChannels = 0;
    // One arrangement per bus, in bus order, since setBusArrangements takes the whole set at once.
    std::vector<SpeakerArrangement> ownInputs, ownOutputs;
};

BusPlan readBuses(IComponent& component, IAudioProcessor& processor) {
    BusPlan plan;
    plan.inputs = std::max<int32>(0, component.getBusCount(kAudio, kInput));
    plan.outputs = std::max<int32>(0, component.getBusCount(kAudio, kOutput));
    for (int32 i = 0; i < plan.inputs; ++i) {
        BusInfo info{};
        component.getBusInfo(kAudio, kInput, i, info);
        SpeakerArrangement own = 0;
        processor.getBusArrangement(kInput, i, own);
        plan.ownInputs.push_back(own);
        // A further main bus, or an auxiliary one with other than 1 or 2 channels, is not chosen
        // and keeps the arrangement it reported.
        if (info.busType == kMain && plan.mainInput < 0) {
            plan.mainInput = i;
        } else if (info.busType == kAux && plan.sidechain < 0 &&
                   (info.channelCount == 1 || info.channelCount == 2)) {
            plan.sidechain = i;
            plan.sidechainChannels = info.channelCount;
            // The side-chain is requested by its channel count, in place of the arrangement the
            // effect reported for it.
            plan.ownInputs.back() =
                info.channelCount == 1 ? orvane::kSpeakerMono : orvane::kSpeakerStereo;
        }
    }
    for (int32 i = 0; i < plan.outputs; ++i) {
        BusInfo info{};
        component.getBusInfo(kAudio, kOutput, i, info);
        SpeakerArrangement own = 0;
        processor.getBusArrangement(kOutput, i, own);
        plan.ownOutputs.push_back(own);
        if (info.busType == kMain && plan.mainOutput < 0)
            plan.mainOutput = i;
    }
    return plan;
}

// The filter's negotiation at one host arrangement: the effect takes it when it says so, or
// when it already runs that arrangement on both main buses although it refused.
bool negotiate(IAudioProcessor& processor, const BusPlan& plan, SpeakerArrangement wanted,
               AcceptedLayout& accepted) {
    // Both main indexes must be 0 or more here, as they index the vectors; probeBuses returns
    // earlier when one is -1.
    std::vector<SpeakerArrangement> inputs = plan.ownInputs, outputs = plan.ownOutputs;
    inputs[static_cast<size_t>(plan.mainInput)] = wanted;
    outputs[static_cast<size_t>(plan.mainOutput)] = wanted;
    const bool taken = processor.setBusArrangements(inputs.data(), plan.inputs, outputs.data(),
                                                    plan.outputs) == kResultOk;
    SpeakerArrangement actualIn = 0, actualOut = 0;
    const bool readIn = processor.getBusArrangement(kInput, plan.mainInput, actualIn) == kResultOk;
    const bool readOut =
        processor.getBusArrangement(kOutput, plan.mainOutput, actualOut) == kResultOk;
    // An effect that refuses 5.1 but reports 5.1 on both main buses passes; if its output reports
    // stereo, it fails.
    if (!taken && !(readIn && readOut && actualIn == wanted && actualOut == wanted))
        return false;
    const int wantedChannels = SpeakerArr::getChannelCount(wanted);
    // The counts follow what the effect reports: one that takes 5.1 but reports a stereo output
    // gives 6 in and 2 out. A bus that cannot be read counts as the wanted arrangement.
    accepted.inputChannels = readIn ? SpeakerArr::getChannelCount(actualIn) : wantedChannels;
    accepted.outputChannels = readOut ? SpeakerArr::getChannelCount(actualOut) : wantedChannels;
    return true;
}

// Counts the programs of the first list only; 0 when the controller has no unit interface or no
// list.
int programCountOf(IEditController& controller) {
    FUnknownPtr<IUnitInfo> units(&controller);
    if (!units || units->getProgramListCount() <= 0)
        return 0;
    ProgramListInfo list{};
    if (units->getProgramListInfo(0, list) != kResultOk)
        return 0;
    return std::max<int32>(0, list.programCount);
}

bool hasEditorView(IEditController& controller) {
    // createView hands over a reference, which owned takes without adding another, so the view is
    // released on return without being attached to a window.
    IPtr<IPlugView> view = owned(controller.createView(ViewType::kEditor));
    return view != nullptr;
}

// Latency at 48 kHz at the host arrangement that is set up last: set up, activate, ask, and
// deactivate again.
int latencyAt(IComponent& component, IAudioProcessor& processor, int32 blockFrames) {
    ProcessSetup setup{kRealtime, kSample32, blockFrames, kProbeSampleRate};
    if (processor.setupProcessing(setup) != kResultOk)
        return 0;
    // The latency is asked while the component is active, after the setup has told it sample rate
    // and block size.
    if (component.setActive(true) != kResultOk)
        return 0;
    const uint32 latency = processor.getLatencySamples();
    component.setActive(false);
    // Keeps the value within int: 4294967295 becomes 2147483647.
    return static_cast<int>(std::min<uint32>(latency, 0x7fffffffu));
}

void probeBuses(IComponent& component, IAudioProcessor& processor, EffectTraits& traits) {
    const BusPlan plan = readBuses(component, processor);
    if (plan.mainInput < 0) {
        traits.probeError = "no main input bus";
        return;
    }
    if (plan.mainOutput < 0) {
        traits.probeError = "no main output bus";
        return;
    }
    traits.sidechainChannels = plan.sidechainChannels;
    SpeakerArrangement forLatency = 0;
    for (tavlo_speaker_layout layout : kHostLayouts) {
        const SpeakerArrangement wanted = speakerArrangementFor(layout);
        AcceptedLayout accepted;
        accepted.hostChannels = SpeakerArr::getChannelCount(wanted);
        if (!negotiate(processor, plan, wanted, accepted))
            continue;
        traits.layouts.push_back(accepted);
        // The first accepted layout is used unless stereo is accepted too: mono, stereo and 5.1
        // give stereo; 5.1 and 7.1 give 5.1.
        if (forLatency == 0 || layout == TAVLO_SPEAKERS_STEREO)
            forLatency = wanted;
    }
    if (forLatency == 0)
        return;
    AcceptedLayout ignored;
    // The loop ends with the last layout tried, 7.1, which may differ from the chosen one, so that
    // one is negotiated again. Its channel counts are already recorded.
    negotiate(processor, plan, forLatency, ignored);
    // Without a fixed block size this is 48000 / 100 = 480 frames, or 10 ms.
    const int32 block = traits.fixedBlockFrames > 0 ? traits.fixedBlockFrames
                                                    : static_cast<int32>(kProbeSampleRate / 100);
    traits.latencySamples = latencyAt(component, processor, block);
}

// The SDK's provider with its setup reachable: the probe chooses its own host context.
class ProbeProvider : public PlugProvider {
  public:
    ProbeProvider(const PluginFactory& factory, ClassInfo info)
        : PlugProvider(factory, std::move(info), false) {}
    using PlugProvider::setupPlugin;
};

} // namespace

EffectTraits probeAudioClass(const VST3::Hosting::PluginFactory& factory,
                             const VST3::Hosting::ClassInfo& classInfo,
                             const std::string& classIdText) {
    EffectTraits traits;
    // Set first, so that the early returns below also count as probed; probeError tells why they
    // stopped.
    traits.probed = true;
    traits.vendor = classInfo.vendor();
    traits.subCategories = classInfo.subCategoriesString();
    traits.fixedBlockFrames = fixedBlockFramesFor(classIdText);

    // Static, so that a pointer the bundle keeps stays valid after this call returns.
    static ProbeHostApp host;
    VST3::Hosting::PluginFactory withHost = factory;
    withHost.setHostContext(&host);
    // Declared before the component, controller and processor pointers, so that this reference is
    // released after theirs.
    IPtr<ProbeProvider> provider = owned(new ProbeProvider(withHost, classInfo));
    if (!provider->setupPlugin(&host)) {
        traits.probeError = "cannot be set up";
        return traits;
    }
    IPtr<IComponent> component = provider->getComponentPtr();
    IPtr<IEditController> controller = provider->getControllerPtr();
    if (!component || !controller) {
        traits.probeError = !component ? "no component" : "no edit controller";
        return traits;
    }
    traits.parameterCount = std::max<int32>(0, controller->getParameterCount());
    traits.programCount = programCountOf(*controller);
    traits.hasEditor = hasEditorView(*controller);
    FUnknownPtr<IAudioProcessor> processor(component);
    if (!processor) {
        traits.probeError = "no audio processor";
        return traits;
    }
    probeBuses(*component, *processor, traits);
    return traits;
}

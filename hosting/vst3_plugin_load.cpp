// VST3Plugin::load: bundle, class, component and controller, bus negotiation, activation.
#include "hosting/bundle_modules.h"
#include "hosting/vst3_plugin.h"

#include "hosting/speaker_arrangement.h"
#include "hosting/tavlo_plug_provider.h"
#include "hosting/vst3_call_check.h"
#include "hosting/vst3_component_holder.h"
#include "hosting/vst3_host_app.h"
#include "sdk/orvane/class_id_text.h"
#include "threads/thread_role.h"

#include <public.sdk/source/vst/hosting/module.h>
#include <tavlo/base.h>

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
// Ring capacity for effects that report no parameters.
constexpr int32 kDefaultTransferCapacity = 512;
} // namespace

// Holds the lifecycle lock for the whole load, so a thread that needs it, as handOverWaitingEdits
// does, waits for the outcome. A false return from any step becomes the failed state here, so the
// steps need not record it.
bool VST3Plugin::load(const std::string& classId, const std::string& bundle, int32_t sampleRate,
                      int32_t blockSize, SpeakerArrangement arrangement) {
    ORVANE_CHECK_THREAD(settings);
    std::lock_guard<std::recursive_mutex> lock(lifecycleMutex);
    // Only a fresh instance gets past this test. A second call returns false without changing the
    // state, so an active instance stays active and a failed one cannot be loaded again.
    if (lifecycleState() != LifecycleState::created) {
        tavlo_log(TAVLO_LOG_WARNING, "[VST3 Plugin:] An effect instance is loaded only once.");
        return false;
    }
    if (loadSteps(classId, bundle, sampleRate, blockSize, arrangement))
        return true;
    moveTo(LifecycleState::failed);
    return false;
}

// Each step builds on the one before: the module supplies the class, the class the component and
// controller, one of these the processor, and the processor the arrangements that the bus scan
// reads. Setup, buffers and bus activation come before setActive(true), because VST3 wants them
// settled while the component is inactive. A false return leaves the members set so far as they
// are.
bool VST3Plugin::loadSteps(const std::string& classId, const std::string& bundle,
                           int32_t sampleRate, int32_t blockSize, SpeakerArrangement arrangement) {
    bundlePath = bundle;
    maxBlockSize = blockSize;
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = maxBlockSize;
    processSetup.sampleRate = static_cast<SampleRate>(sampleRate);
    processData.processMode = kRealtime;
    processData.symbolicSampleSize = kSample32;
    processData.numSamples = 0;
    processData.processContext = &processContext;
    // The reset has to come before the fields below are filled; it also puts projectTimeSamples at
    // 0, the position the first block reports.
    processContext = {};
    processContext.state =
        ProcessContext::kPlaying | ProcessContext::kRecording | ProcessContext::kSystemTimeValid;
    processContext.sampleRate = static_cast<SampleRate>(sampleRate);

    if (!loadModule(bundlePath))
        return false;
    if (!instantiate(classId))
        return false;
    moveTo(LifecycleState::initialized);

    controller->setComponentHandler(componentHandler.get());

    // One value slot per parameter towards the processor; the block's changes hold a queue
    // for each, so the audio thread never grows them. Towards the controller, two ring
    // entries per parameter, or 512 for an effect that reports none.
    inSlots.assignFrom(*controller);
    inParamChanges->setMaxParameters(inSlots.size());
    const int32 parameterCount = controller->getParameterCount();
    const int32 capacity = parameterCount > 0 ? 2 * parameterCount : kDefaultTransferCapacity;
    outTransfer.setMaxParameters(capacity);

    if (!findAudioProcessor())
        return false;
    if (!scanBuses(arrangement))
        return false;
    if (!negotiateArrangements(arrangement))
        return false;
    if (!orvane::vst3CallSucceeded(processor->setupProcessing(processSetup),
                                   "setup VST3 processing"))
        return false;
    // Follows the negotiation because prepare sizes the channel arrays from the component's
    // current bus layout, which an accepted arrangement may have changed.
    if (!prepareBuffers())
        return false;
    activateBuses();
    moveTo(LifecycleState::setUp);
    if (!orvane::vst3CallSucceeded(component->setActive(true), "activate VST3 component"))
        return false;
    moveTo(LifecycleState::active);
    // Asked once rate, block size and layout are in place, since latency can depend on them. The
    // value is only logged; latencySamples asks the processor again.
    tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] Latency of the plugin is %i samples",
              static_cast<int>(processor->getLatencySamples()));
    return true;
}

bool VST3Plugin::loadModule(const std::string& path) {
    std::string errorText;
    module = sharedBundleModule(path, errorText);
    if (!module) {
        tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] %s", errorText.c_str());
        return false;
    }
    inParamChanges = owned(new ParameterChanges(0));
    outParamChanges = owned(new ParameterChanges(0));
    return true;
}

// Picks the first audio effect class whose id text equals classId and lets the provider set it up.
// True means component and controller are both non-null, which loadSteps relies on when it uses
// them without a check.
bool VST3Plugin::instantiate(const std::string& classId) {
    {
        // The local factory (and its reference on the bundle's factory) ends with this scope.
        VST3::Hosting::PluginFactory factory = module->getFactory();
        factory.setHostContext(static_cast<Vst::IHostApplication*>(hostContext));
        for (const VST3::Hosting::ClassInfo& info : factory.classInfos()) {
            // A factory can list edit controllers beside effects, so the category is tested too.
            // The id is compared as text, so classId must be spelled exactly as classIdText writes
            // it.
            if (info.category() != kVstAudioEffectClass || classIdText(info.ID().data()) != classId)
                continue;
            plugProvider = owned(new TavloPlugProvider(factory, info, false));
            if (!plugProvider->setupPlugin(static_cast<Vst::IHostApplication*>(hostContext)))
                plugProvider = nullptr;
            className = info.name();
            classVendor = info.vendor();
            loadedClassId = classId;
            break;
        }
    }
    if (!plugProvider) {
        tavlo_log(TAVLO_LOG_INFO,
                  "[VST3 Plugin:] No VST3 Audio Module Class with UID %s found. You probably "
                  "uninstalled the VST3.",
                  classId.c_str());
        return false;
    }
    // Borrowed: the provider's own references govern both objects' lives (dropped when the
    // provider goes in teardown, before the module is unloaded).
    component = plugProvider->getComponentPtr().get();
    if (component == nullptr) {
        tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] No VST3 Component class found.");
        return false;
    }
    controller = plugProvider->getControllerPtr().get();
    if (controller == nullptr) {
        tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] No VST3 EditorController class found.");
        return false;
    }
    return true;
}

// Asks the component first and the controller second, for effects that expose the processor there.
// The provider keeps both alive, so the borrowed pointer must not be used once the provider is
// gone.
bool VST3Plugin::findAudioProcessor() {
    // queryInterface adds a reference; the processor is borrowed like the object it belongs
    // to, so the extra reference is given back at once.
    IAudioProcessor* found = nullptr;
    if (component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&found)) !=
            kResultOk ||
        found == nullptr) {
        tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] Failed to get an audio processor from VST3");
        found = nullptr;
        if (controller->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&found)) !=
            kResultOk)
            found = nullptr;
    }
    if (found == nullptr)
        return false;
    found->release();
    processor = found;
    return true;
}

// Decides which buses the host will use and fills the arrangement lists with one entry per bus, in
// bus order, because negotiateArrangements passes them with the bus counts as their lengths. One
// main input and one main output are required; a side-chain is optional.
bool VST3Plugin::scanBuses(SpeakerArrangement arrangement) {
    numInputBuses = component->getBusCount(kAudio, kInput);
    numOutputBuses = component->getBusCount(kAudio, kOutput);
    tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] Input audio buses: %i\n Output audio buses: %i\n",
              static_cast<int>(numInputBuses), static_cast<int>(numOutputBuses));
    inputBusInfos.clear();
    outputBusInfos.clear();
    inputArrangements.clear();
    outputArrangements.clear();
    // These double as found flags: the side-chain index means something only when
    // sidechainChannels is above 0, and the main output index only when mainOutputFound is 1.
    activeInputBuses = 0;
    mainOutputFound = 0;
    sidechainChannels = 0;

    bool mainInputTaken = false;
    if (!scanInputBuses(arrangement, mainInputTaken))
        return failBusScan();
    // A side-chain alone is no main input: the effect would run on silence.
    if (!mainInputTaken) {
        tavlo_log(TAVLO_LOG_INFO,
                  "[VST3 Plugin:] No (main) input bus detected ! Orvane Host only supports "
                  "audio effects VST3 with 1 Main Input Bus (+ 1 Sidechannel Bus).");
        component->setActive(false);
        return failBusScan();
    }
    if (!scanOutputBuses(arrangement))
        return failBusScan();
    if (mainOutputFound == 0) {
        tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] No output bus detected ! Orvane Host only "
                                  "supports audio effects VST3 with 1 Main output Bus.");
        return failBusScan();
    }
    return true;
}

// Sorts the inputs into main, side-chain and unused; the first match wins for the first two. With
// a main bus, a mono aux and a second aux, the list becomes the host's arrangement, mono, and the
// third bus's own arrangement, and activeInputBuses ends at 2.
bool VST3Plugin::scanInputBuses(SpeakerArrangement arrangement, bool& mainTaken) {
    mainTaken = false;
    for (int32 i = 0; i < numInputBuses; ++i) {
        // The result is not looked at: an unreadable bus reads as a main bus of 0 channels.
        BusInfo info{};
        component->getBusInfo(kAudio, kInput, i, info);
        inputBusInfos.push_back(info);
        if (info.busType == kMain && !mainTaken) {
            mainTaken = true;
            mainInputChannelCount = info.channelCount;
            mainInputBus = i;
            ++activeInputBuses;
            inputArrangements.push_back(arrangement);
        } else if (info.busType == kAux && sidechainChannels == 0 &&
                   (info.channelCount == 1 || info.channelCount == 2)) {
            // Only an aux bus of one or two channels qualifies; one with 6 channels takes the last
            // branch and stays switched off.
            inputArrangements.push_back(info.channelCount == 1 ? orvane::kSpeakerMono
                                                               : orvane::kSpeakerStereo);
            ++activeInputBuses;
            sidechainChannels = info.channelCount;
            sidechainBus = i;
        } else {
            SpeakerArrangement own = 0;
            // An unused bus still needs its entry, so it is asked to keep the layout it has.
            // Without a readable layout the list would have a gap, so the scan fails.
            if (processor->getBusArrangement(kInput, i, own) != kResultOk)
                return false;
            inputArrangements.push_back(own);
        }
    }
    return true;
}

bool VST3Plugin::scanOutputBuses(SpeakerArrangement arrangement) {
    for (int32 i = 0; i < numOutputBuses; ++i) {
        BusInfo info{};
        component->getBusInfo(kAudio, kOutput, i, info);
        outputBusInfos.push_back(info);
        if (info.busType == kMain && mainOutputFound == 0) {
            mainOutputBus = i;
            mainOutputChannelCount = info.channelCount;
            mainOutputFound = 1;
            outputArrangements.push_back(arrangement);
        } else {
            SpeakerArrangement own = 0;
            if (processor->getBusArrangement(kOutput, i, own) != kResultOk)
                return false;
            outputArrangements.push_back(own);
        }
    }
    return true;
}

bool VST3Plugin::failBusScan() {
    // The load fails; the instance was never published, so no audio reaches it.
    tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] Error during the bus scan.");
    return false;
}

// A VST3 effect may refuse the request and still run a fitting layout, so a refusal is followed by
// a read-back of the buses in use. If stereo was asked and both main buses read stereo, the main
// layout passes; if the main output reads mono, the load fails.
bool VST3Plugin::negotiateArrangements(SpeakerArrangement arrangement) {
    if (processor->setBusArrangements(inputArrangements.data(), numInputBuses,
                                      outputArrangements.data(), numOutputBuses) == kResultOk)
        return true;
    // Refused: accept it anyway when the effect already runs what we asked for.
    SpeakerArrangement actual = 0;
    if (processor->getBusArrangement(kInput, mainInputBus, actual) != kResultOk)
        return false;
    if (actual != arrangement) {
        tavlo_log(TAVLO_LOG_INFO,
                  "[VST3 Plugin:] Failed to set input bus to tavlo speaker layout.");
        // Raised only when a main bus runs another layout than the host's, not for a side-chain
        // mismatch or a failed read-back.
        hostLayoutRefused = true;
        return false;
    }
    // The count reaches 2 only with both a main input and a side-chain, so sidechainBus is a valid
    // index here.
    if (activeInputBuses == 2) {
        if (processor->getBusArrangement(kInput, sidechainBus, actual) != kResultOk)
            return false;
        const SpeakerArrangement wanted =
            sidechainChannels == 1 ? orvane::kSpeakerMono : orvane::kSpeakerStereo;
        if (actual != wanted) {
            tavlo_log(TAVLO_LOG_INFO,
                      "[VST3 Plugin:] Failed to set side chain bus to desired speaker layout!");
            return false;
        }
    }
    if (processor->getBusArrangement(kOutput, mainOutputBus, actual) != kResultOk)
        return false;
    if (actual != arrangement) {
        tavlo_log(TAVLO_LOG_INFO,
                  "[VST3 Plugin:] Failed to set output bus to tavlo speaker layout.");
        hostLayoutRefused = true;
        return false;
    }
    return true;
}

// Each channel gets room for maxBlockSize samples, the limit processOpenBlock clamps to. Outputs
// are then zeroed, so they hold silence until a block writes them: 512 samples take 4 * 512 = 2048
// bytes per channel.
bool VST3Plugin::prepareBuffers() {
    processData.prepare(*component, maxBlockSize, kSample32);
    for (int32 bus = 0; bus < processData.numOutputs; ++bus) {
        const AudioBusBuffers& buffers = processData.outputs[bus];
        for (int32 channel = 0; channel < buffers.numChannels; ++channel) {
            if (buffers.channelBuffers32 != nullptr && buffers.channelBuffers32[channel] != nullptr)
                std::memset(buffers.channelBuffers32[channel], 0,
                            sizeof(float) * static_cast<size_t>(maxBlockSize));
        }
    }
    return true;
}

// Switches every bus explicitly, the unused ones off, since an effect may have buses active by
// default. Results are ignored, so a refusal here does not fail the load.
void VST3Plugin::activateBuses() {
    for (int32 i = 0; i < numInputBuses; ++i) {
        const bool taken = i == mainInputBus || (sidechainChannels > 0 && i == sidechainBus);
        component->activateBus(kAudio, kInput, i, taken);
    }
    for (int32 i = 0; i < numOutputBuses; ++i)
        component->activateBus(kAudio, kOutput, i, i == mainOutputBus);
}

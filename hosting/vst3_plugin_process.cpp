// VST3Plugin::processBlock and the two parameter paths around it.
#include "hosting/vst3_plugin.h"

#include "threads/thread_role.h"

#include <tavlo/base.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

VST3Plugin::BlockResult VST3Plugin::runBlock(int32_t frames) {
    return runBlock(frames, static_cast<int64_t>(tavlo_time_ns()));
}

VST3Plugin::BlockResult VST3Plugin::runBlock(int32_t frames, int64_t systemTimeNs) {
    ORVANE_CHECK_THREAD(audio);
    // In only through the open gate; the settings or main thread closes it and waits for a
    // block inside to leave before any lifecycle call.
    if (!audioGate.tryEnter())
        return BlockResult::skipped;
    const BlockResult result = processOpenBlock(frames, systemTimeNs);
    audioGate.leave();
    return result;
}

VST3Plugin::BlockResult VST3Plugin::processOpenBlock(int32_t frames, int64_t systemTimeNs) {
    inParamChanges->clearQueue();
    outParamChanges->clearQueue();
    processData.inputParameterChanges = inParamChanges.get();
    processData.outputParameterChanges = outParamChanges.get();
    // Every edit carries offset 0, so each parameter reaches the processor as one point
    // holding the latest value edited since the previous block (program changes first).
    inSlots.takeInto(*inParamChanges);

    // A negative frame count would reach the effect as a negative sample count; treat it as
    // an empty block.
    const int32 samples = std::max<int32>(0, std::min<int32>(frames, maxBlockSize));
    processData.numSamples = samples;
    processContext.systemTime = systemTimeNs;

    // The transport position of a block is where it starts: 0 for the first block. It moves
    // on after the block, processed or not, since the block's time has passed either way.
    const bool processed = processor->process(processData) == kResultOk;
    processContext.projectTimeSamples += samples;
    lastBlockNs.store(systemTimeNs, std::memory_order_relaxed);
    if (!processed)
        return BlockResult::failed;
    pushOutputChanges();
    return BlockResult::processed;
}

void VST3Plugin::handOverWaitingEdits() {
    ORVANE_CHECK_THREAD_EITHER(settings, main);
    if (!inSlots.anyWaiting() || lifecycleState() != LifecycleState::processing)
        return;
    // A source that played a block this recently still plays: its next block takes the
    // edits. The wait is bounded, so that a source stopped just now costs a fraction of a
    // second, not a lost edit.
    constexpr int64_t playingWithinNs = 100'000'000;
    constexpr auto longestWait = std::chrono::milliseconds(200);
    const int64_t lastBlock = lastBlockNs.load(std::memory_order_relaxed);
    if (lastBlock != 0 && static_cast<int64_t>(tavlo_time_ns()) - lastBlock < playingWithinNs) {
        const auto deadline = std::chrono::steady_clock::now() + longestWait;
        while (inSlots.anyWaiting() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!inSlots.anyWaiting())
            return;
    }
    std::lock_guard<std::recursive_mutex> lock(lifecycleMutex);
    if (lifecycleState() != LifecycleState::processing)
        return;
    closeAudioGate();
    processParameterBlock(static_cast<int64_t>(tavlo_time_ns()));
    openAudioGate();
}

// The VST3 way of handing over parameters alone is a block of no samples, but effects built
// with a widespread framework (the zam-plugins among them) skip such a block, parameters and
// all. One frame of silence reaches every effect: as silence it is what a stopped source
// gives anyway, and it is no audio of the timeline, which does not move for it. Its buffers are
// its own: the instance's are the filter's between blocks, filled and read outside the gate.
VST3Plugin::BlockResult VST3Plugin::processParameterBlock(int64_t systemTimeNs) {
    std::vector<AudioBusBuffers> inputs(processData.inputs,
                                        processData.inputs + std::max(0, processData.numInputs));
    std::vector<AudioBusBuffers> outputs(processData.outputs,
                                         processData.outputs + std::max(0, processData.numOutputs));
    size_t channelCount = 0;
    for (const std::vector<AudioBusBuffers>* buses : {&inputs, &outputs})
        for (const AudioBusBuffers& bus : *buses)
            channelCount += static_cast<size_t>(std::max(0, bus.numChannels));
    std::vector<Sample32> frame(channelCount, 0.0f);
    std::vector<Sample32*> channels(channelCount);
    size_t next = 0;
    for (std::vector<AudioBusBuffers>* buses : {&inputs, &outputs}) {
        for (AudioBusBuffers& bus : *buses) {
            bus.channelBuffers32 = channels.data() + next;
            bus.silenceFlags = buses == &inputs ? ~uint64{0} : 0;
            for (int32 c = 0; c < bus.numChannels; ++c, ++next)
                channels[next] = &frame[next];
        }
    }
    ProcessContext context = processContext;
    context.systemTime = systemTimeNs;
    ProcessData block = processData;
    block.numSamples = 1;
    block.inputs = inputs.empty() ? nullptr : inputs.data();
    block.outputs = outputs.empty() ? nullptr : outputs.data();
    block.processContext = &context;
    inParamChanges->clearQueue();
    outParamChanges->clearQueue();
    block.inputParameterChanges = inParamChanges.get();
    block.outputParameterChanges = outParamChanges.get();
    inSlots.takeInto(*inParamChanges);
    if (processor->process(block) != kResultOk) {
        requeueInputChanges(); // the next block of audio carries them
        return BlockResult::failed;
    }
    pushOutputChanges();
    return BlockResult::processed;
}

void VST3Plugin::requeueInputChanges() {
    for (int32 index = 0; index < inParamChanges->getParameterCount(); ++index)
        if (IParamValueQueue* queue = inParamChanges->getParameterData(index))
            inSlots.markWaiting(queue->getParameterId());
}

void VST3Plugin::pushOutputChanges() {
    if (!outParamChanges || outParamChanges->getParameterCount() == 0)
        return;
    outTransfer.transferChangesFrom(*outParamChanges);
    // The host's drain on the main thread picks the changes up: nothing is posted from here, so the
    // block makes no allocation and no system call. Set after the ring write, cleared by the
    // drain before it reads, so no change is left behind.
    outDrainPending.store(true, std::memory_order_release);
}

bool VST3Plugin::drainOutputChanges() {
    ORVANE_CHECK_THREAD(main);
    if (!outDrainPending.exchange(false, std::memory_order_acq_rel))
        return false;
    ParamID id = 0;
    ParamValue value = 0;
    int32 sampleOffset = 0;
    while (outTransfer.getNextChange(id, value, sampleOffset)) {
        if (controller != nullptr)
            controller->setParamNormalized(id, value);
    }
    return true;
}

// VST3Plugin::processBlock and the two parameter paths around it.
#include "hosting/vst3_plugin.h"

#include "threads/thread_role.h"

#include <tavlo/base.h>

#include <algorithm>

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
    if (!processed)
        return BlockResult::failed;
    pushOutputChanges();
    return BlockResult::processed;
}

void VST3Plugin::pushOutputChanges() {
    if (processData.outputParameterChanges == nullptr || outParamChanges->getParameterCount() == 0)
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

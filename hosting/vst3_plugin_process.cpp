// VST3Plugin::processBlock and the two parameter paths around it.
#include "hosting/vst3_plugin.h"

#include "hosting/thread_checks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <tavlo/base.h>

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

VST3Plugin::BlockResult VST3Plugin::runBlock(int32_t frames) {
    // In only through an open gate; the settings or main thread closes it and waits for
    // kAudioInside to clear before any lifecycle call.
    uint32_t open = kGateOpen;
    if (!audioGate.compare_exchange_strong(open, kGateOpen | kAudioInside,
                                           std::memory_order_acquire, std::memory_order_relaxed))
        return BlockResult::skipped;
    const BlockResult result = processOpenBlock(frames);
    audioGate.fetch_and(~kAudioInside, std::memory_order_release);
    return result;
}

VST3Plugin::BlockResult VST3Plugin::processOpenBlock(int32_t frames) {
    inParamChanges->clearQueue();
    outParamChanges->clearQueue();
    processData.inputParameterChanges = inParamChanges.get();
    processData.outputParameterChanges = outParamChanges.get();
    // Every controller edit carries offset 0, so each parameter reaches the processor as one
    // point holding the latest value edited since the previous block.
    inTransfer.transferChangesTo(*inParamChanges);

    // A negative frame count would reach the effect as a negative sample count; treat it as
    // an empty block.
    const int32 samples = std::max<int32>(0, std::min<int32>(frames, maxBlockSize));
    processData.numSamples = samples;
    processContext.projectTimeSamples += samples;
    processContext.systemTime = static_cast<int64>(tavlo_time_ns());

    if (processor->process(processData) != kResultOk)
        return BlockResult::failed;
    pushOutputChanges();
    return BlockResult::processed;
}

void VST3Plugin::pushOutputChanges() {
    if (processData.outputParameterChanges == nullptr || outParamChanges->getParameterCount() == 0)
        return;
    outTransfer.transferChangesFrom(*outParamChanges);
    // At most one drain is queued at a time; one already queued will pick these changes up,
    // because the drain clears the flag before it reads the ring.
    if (outDrainPending.exchange(true, std::memory_order_acq_rel))
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        // Nobody to run the drain: the changes wait in the ring for a later block.
        outDrainPending.store(false, std::memory_order_release);
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [self = QPointer<VST3Plugin>(this)]() {
            if (self)
                self->drainOutputChanges();
        },
        Qt::QueuedConnection);
}

void VST3Plugin::drainOutputChanges() {
    ORVANE_ASSERT_MAIN_THREAD();
    // Cleared first, so that changes written from now on queue a new drain.
    outDrainPending.store(false, std::memory_order_release);
    ParamID id = 0;
    ParamValue value = 0;
    int32 sampleOffset = 0;
    while (outTransfer.getNextChange(id, value, sampleOffset)) {
        if (controller != nullptr)
            controller->setParamNormalized(id, value);
    }
}

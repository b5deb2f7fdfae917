// VST3Plugin: the checked lifecycle steps, the audio thread's gate around process(), and the
// restart requests of the effect, run on the main thread.
#include "hosting/vst3_plugin.h"

#include "hosting/output_change_drain.h"
#include "hosting/vst3_call_check.h"
#include "threads/thread_role.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <tavlo/base.h>

#include <QCoreApplication>
#include <QMetaObject>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using State = VST3Plugin::LifecycleState;

const char* stateName(State state) {
    switch (state) {
    case State::created:
        return "created";
    case State::initialized:
        return "initialized";
    case State::setUp:
        return "set up";
    case State::active:
        return "active";
    case State::processing:
        return "processing";
    case State::failed:
        return "failed";
    }
    return "unknown";
}

// The steps of the VST3 call sequence the host takes: initialize, set up (bus arrangements,
// setupProcessing), setActive(true), setProcessing(true) and back down the same way. Any step
// before processing may fail the load.
bool allowed(State from, State to) {
    switch (to) {
    case State::initialized:
        return from == State::created;
    case State::setUp:
        return from == State::initialized || from == State::active;
    case State::active:
        return from == State::setUp || from == State::processing;
    case State::processing:
        return from == State::active;
    case State::failed:
        return from == State::created || from == State::initialized || from == State::setUp;
    case State::created:
        return false;
    }
    return false;
}

} // namespace

bool VST3Plugin::moveTo(LifecycleState next) {
    const LifecycleState current = state.load(std::memory_order_relaxed);
    if (!allowed(current, next)) {
        tavlo_log(TAVLO_LOG_WARNING, "[VST3 Plugin:] Refused lifecycle step from %s to %s",
                  stateName(current), stateName(next));
        return false;
    }
    state.store(next, std::memory_order_release);
    return true;
}

void VST3Plugin::closeAudioGate() {
    audioGate.close();
}

void VST3Plugin::openAudioGate() {
    audioGate.openDoor();
}

void VST3Plugin::startProcessing() {
    ORVANE_CHECK_THREAD(settings);
    std::lock_guard<std::recursive_mutex> lock(lifecycleMutex);
    if (!moveTo(LifecycleState::processing))
        return;
    orvane::vst3CallSucceededOrNotImplemented(processor->setProcessing(true),
                                              "start VST3 processing");
    openAudioGate();
    for (const std::unique_ptr<VST3Plugin>& follower : linkedInstances)
        follower->startProcessing();
    // The host's drain runs on the main thread (this object's); the call is dropped if the
    // instance is gone before it runs.
    if (QCoreApplication::instance() != nullptr)
        QMetaObject::invokeMethod(
            this,
            [this]() {
                OutputChangeDrain::add(this);
                inOutputChangeDrain = true;
            },
            Qt::QueuedConnection);
}

void VST3Plugin::stopProcessing() {
    ORVANE_CHECK_THREAD_EITHER(settings, main);
    std::lock_guard<std::recursive_mutex> lock(lifecycleMutex);
    for (const std::unique_ptr<VST3Plugin>& follower : linkedInstances)
        follower->stopProcessing();
    if (lifecycleState() != LifecycleState::processing)
        return;
    closeAudioGate();
    orvane::vst3CallSucceededOrNotImplemented(processor->setProcessing(false),
                                              "stop VST3 processing");
    moveTo(LifecycleState::active);
}

void VST3Plugin::deactivate() {
    ORVANE_CHECK_THREAD_EITHER(settings, main); // main: the destructor
    std::lock_guard<std::recursive_mutex> lock(lifecycleMutex);
    stopProcessing();
    for (const std::unique_ptr<VST3Plugin>& follower : linkedInstances)
        follower->deactivate();
    if (lifecycleState() != LifecycleState::active)
        return;
    orvane::vst3CallSucceeded(component->setActive(false), "deactivate VST3 component");
    moveTo(LifecycleState::setUp);
}

void VST3Plugin::queueRestart(int32 flags) {
    // One queued call at a time carries every request made until it runs.
    if (pendingRestartFlags.fetch_or(flags, std::memory_order_acq_rel) != 0)
        return;
    if (QCoreApplication::instance() == nullptr) {
        // No main thread to hand the work to. Running it here could mean waiting for the audio
        // thread from inside its own process() call: the request is dropped instead.
        pendingRestartFlags.store(0, std::memory_order_release);
        tavlo_log(TAVLO_LOG_WARNING,
                  "[VST3 Plugin:] Restart request dropped: no main thread to run it on");
        return;
    }
    // Posted to this object (it lives on the main thread): a request still queued when the
    // instance is destroyed is dropped with it.
    QMetaObject::invokeMethod(
        this, [this]() { runQueuedRestart(); }, Qt::QueuedConnection);
}

void VST3Plugin::runQueuedRestart() {
    ORVANE_CHECK_THREAD(main);
    const int32 flags = pendingRestartFlags.exchange(0, std::memory_order_acq_rel);
    if (flags & kLatencyChanged) {
        // Linked instances restart with the leading one, so all of them keep the same latency.
        for (const std::unique_ptr<VST3Plugin>& follower : linkedInstances)
            follower->restartForLatencyChange(false);
        restartForLatencyChange(true);
    }
    if (flags & kParamValuesChanged)
        queueCurrentParameterValues();
}

void VST3Plugin::restartForLatencyChange(bool logLatency) {
    std::lock_guard<std::recursive_mutex> lock(lifecycleMutex);
    // Bus arrangements, process setup and buffers stay as they are; the latency is only
    // logged. The steps follow the state: an instance the filter has already stopped or
    // deactivated stays so.
    const LifecycleState before = lifecycleState();
    const bool wasProcessing = before == LifecycleState::processing;
    if (wasProcessing) {
        closeAudioGate();
        orvane::vst3CallSucceededOrNotImplemented(processor->setProcessing(false),
                                                  "stop VST3 processing");
        moveTo(LifecycleState::active);
    }
    if (wasProcessing || before == LifecycleState::active) {
        orvane::vst3CallSucceeded(component->setActive(false), "deactivate VST3 component");
        moveTo(LifecycleState::setUp);
        orvane::vst3CallSucceeded(component->setActive(true), "activate VST3 component");
        moveTo(LifecycleState::active);
    }
    if (wasProcessing) {
        orvane::vst3CallSucceededOrNotImplemented(processor->setProcessing(true),
                                                  "start VST3 processing");
        moveTo(LifecycleState::processing);
    }
    if (logLatency) {
        const uint32 latency = processor != nullptr ? processor->getLatencySamples() : 0;
        tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] Latency of the plugin is %u samples", latency);
    }
    if (wasProcessing)
        openAudioGate();
}

void VST3Plugin::queueCurrentParameterValues() {
    if (controller == nullptr)
        return;
    const int32 count = controller->getParameterCount();
    for (int32 index = 0; index < count; ++index) {
        ParameterInfo info{};
        if (controller->getParameterInfo(index, info) != kResultOk)
            continue;
        // Linked instances take the leading controller's values.
        queueParameterValue(info.id, controller->getParamNormalized(info.id));
    }
}

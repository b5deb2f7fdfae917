#include "hosting/output_change_drain.h"

#include <algorithm>
#include <vector>

#include <QTimer>

#include "hosting/vst3_plugin.h"
#include "threads/thread_role.h"

namespace {
// Main thread only.
struct DrainState {
    std::vector<VST3Plugin*> instances;
    QTimer* timer = nullptr;
    int quietTicks = 0;
};

DrainState& state() {
    static DrainState drain;
    return drain;
}

void setInterval(int intervalMs) {
    QTimer* timer = state().timer;
    if (timer != nullptr && timer->interval() != intervalMs)
        timer->setInterval(intervalMs);
}
} // namespace

void OutputChangeDrain::add(VST3Plugin* instance) {
    ORVANE_CHECK_THREAD(main);
    DrainState& drain = state();
    if (std::find(drain.instances.begin(), drain.instances.end(), instance) !=
        drain.instances.end())
        return;
    drain.instances.push_back(instance);
    if (drain.timer == nullptr) {
        drain.timer = new QTimer();
        // Coarse: Qt may line the idle ticks up with the host's other slow timers.
        drain.timer->setTimerType(Qt::CoarseTimer);
        QObject::connect(drain.timer, &QTimer::timeout, drain.timer, &OutputChangeDrain::tick);
    }
    // A new instance usually means audio is about to flow: start at the busy pace.
    drain.quietTicks = 0;
    drain.timer->start(kBusyIntervalMs);
}

void OutputChangeDrain::remove(VST3Plugin* instance) {
    ORVANE_CHECK_THREAD(main);
    DrainState& drain = state();
    drain.instances.erase(std::remove(drain.instances.begin(), drain.instances.end(), instance),
                          drain.instances.end());
    if (drain.instances.empty() && drain.timer != nullptr) {
        delete drain.timer;
        drain.timer = nullptr;
    }
}

int OutputChangeDrain::instanceCount() {
    return int(state().instances.size());
}

int OutputChangeDrain::currentIntervalMs() {
    return state().timer != nullptr ? state().timer->interval() : 0;
}

void OutputChangeDrain::tick() {
    ORVANE_CHECK_THREAD(main);
    DrainState& drain = state();
    bool drained = false;
    // A controller's setParamNormalized may end up destroying an instance (it runs effect
    // code): walk a copy and skip instances removed meanwhile.
    const std::vector<VST3Plugin*> instances = drain.instances;
    for (VST3Plugin* instance : instances) {
        if (std::find(drain.instances.begin(), drain.instances.end(), instance) ==
            drain.instances.end())
            continue;
        drained = instance->drainOutputChanges() || drained;
    }
    if (drained) {
        drain.quietTicks = 0;
        setInterval(kBusyIntervalMs);
    } else if (++drain.quietTicks >= kQuietTicksBeforeIdle) {
        setInterval(kIdleIntervalMs);
    }
}

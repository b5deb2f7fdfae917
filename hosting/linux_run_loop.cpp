/*
 * Bridges an effect's descriptor and timer registrations to Qt objects that call the handler back
 * from the main thread's event loop. Each successful registration creates one parentless Qt
 * object, recorded in a multimap under its handler, so the maps own these objects until
 * unregistering or the destructor releases them. Registering needs a live application object and
 * the main thread, while unregistering retires everything recorded for that handler at once.
 */
#include "hosting/linux_run_loop.h"

#include <public.sdk/source/vst/utility/query_interface.h>

#include "threads/thread_role.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdint>

using namespace Steinberg;

namespace {

// Notifiers and timers are released with deleteLater(): a handler may unregister itself from
// inside its own callback, while Qt is still delivering the signal of that very object.
void retire(QObject* object) {
    // deleteLater relies on an event loop to carry out the deletion, so without an application
    // object the delete happens at once.
    if (QCoreApplication::instance() != nullptr)
        object->deleteLater();
    else
        delete object;
}

} // namespace

LinuxRunLoop::LinuxRunLoop() = default;

LinuxRunLoop::~LinuxRunLoop() {
    for (auto& entry : eventHandlers)
        delete entry.second;
    for (auto& entry : timers)
        delete entry.second;
}

tresult PLUGIN_API LinuxRunLoop::registerEventHandler(Linux::IEventHandler* handler,
                                                      Linux::FileDescriptor fd) {
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    if (QCoreApplication::instance() == nullptr || !orvane::onThread(orvane::ThreadRole::main))
        return kResultFalse;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    // The notifier is also the connection's context, so deleting it ends the connection; the
    // lambda holds a bare handler pointer, which must stay valid until then.
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [handler, fd]() { handler->onFDIsSet(fd); });
    eventHandlers.emplace(handler, notifier);
    return kResultOk;
}

tresult PLUGIN_API LinuxRunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    ORVANE_CHECK_THREAD(main);
    auto range = eventHandlers.equal_range(handler);
    if (range.first == range.second)
        return kInvalidArgument;
    for (auto it = range.first; it != range.second; ++it) {
        // Disabled first because deletion is deferred: the notifier outlives this call and must
        // not reach a handler the effect may free right after.
        it->second->setEnabled(false);
        retire(it->second);
    }
    eventHandlers.erase(range.first, range.second);
    return kResultOk;
}

tresult PLUGIN_API LinuxRunLoop::registerTimer(Linux::ITimerHandler* handler,
                                               Linux::TimerInterval milliseconds) {
    if (handler == nullptr)
        return kInvalidArgument;
    if (QCoreApplication::instance() == nullptr || !orvane::onThread(orvane::ThreadRole::main))
        return kResultFalse;
    // TimerInterval is an unsigned 64-bit type but QTimer takes an int, so an interval of
    // 3000000000 is capped at 2147483647 instead of wrapping.
    auto* timer = new QTimer();
    // A zero interval would make Qt fire the timer whenever the event loop is idle.
    timer->setInterval(static_cast<int>(std::clamp<Linux::TimerInterval>(
        milliseconds, 1, static_cast<Linux::TimerInterval>(INT32_MAX))));
    QObject::connect(timer, &QTimer::timeout, timer, [handler]() { handler->onTimer(); });
    timer->start();
    timers.emplace(handler, timer);
    return kResultOk;
}

tresult PLUGIN_API LinuxRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    ORVANE_CHECK_THREAD(main);
    auto range = timers.equal_range(handler);
    if (range.first == range.second)
        return kInvalidArgument;
    for (auto it = range.first; it != range.second; ++it) {
        it->second->stop();
        retire(it->second);
    }
    timers.erase(range.first, range.second);
    return kResultOk;
}

tresult PLUGIN_API LinuxRunLoop::queryInterface(const TUID iid, void** obj) {
    auto* loop = static_cast<Linux::IRunLoop*>(this);
    return answerQueryInterface(iid, obj, {{FUnknown::iid, loop}, {Linux::IRunLoop::iid, loop}});
}

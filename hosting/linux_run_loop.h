#pragma once
// The host run loop that VST3 effects on Linux need for their editors (file descriptor watches
// and timers). It runs on the main thread: descriptors are watched with QSocketNotifier,
// timers are QTimers.
#include <pluginterfaces/gui/iplugview.h>

#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

class LinuxRunLoop final : public Steinberg::Linux::IRunLoop {
  public:
    // Any thread; no Qt object is created until a handler registers.
    LinuxRunLoop();
    // Main thread (or after the application object is gone): drops every registration.
    ~LinuxRunLoop();

    LinuxRunLoop(const LinuxRunLoop&) = delete;
    LinuxRunLoop& operator=(const LinuxRunLoop&) = delete;

    // Effects call these from the main thread (editor calls). A call from another thread is
    // refused with kResultFalse, because Qt notifiers and timers must live on the thread whose
    // event loop drives them. Handlers are not reference-counted: the effect unregisters them
    // before it lets them go.
    Steinberg::tresult PLUGIN_API registerEventHandler(
        Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API
    unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API
    registerTimer(Steinberg::Linux::ITimerHandler* handler,
                  Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API
    unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // Any thread. Owned by the host context: effects never govern its lifetime.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

    // Main thread; for tests.
    size_t eventHandlerCount() const { return eventHandlers.size(); }
    size_t timerCount() const { return timers.size(); }

  private:
    // One handler may watch several descriptors; unregistering it drops all of them.
    std::multimap<Steinberg::Linux::IEventHandler*, QSocketNotifier*> eventHandlers;
    std::multimap<Steinberg::Linux::ITimerHandler*, QTimer*> timers;
};

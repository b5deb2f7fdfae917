#pragma once
// One drain of the processors' output parameter changes for the whole host, instead of a
// timer per effect instance. It runs on the Qt main thread: every kBusyIntervalMs while some
// instance has had changes pending within the last kQuietTicksBeforeIdle ticks (audio is
// flowing through effects that report changes), and only every kIdleIntervalMs otherwise,
// so a host whose sources are stopped is woken a couple of times a second at most. The
// audio thread only sets each instance's pending flag (no post, no system call); the drain
// finds it at its next tick.
class VST3Plugin;
class QTimer;

class OutputChangeDrain {
  public:
    static constexpr int kBusyIntervalMs = 16;
    static constexpr int kIdleIntervalMs = 500;
    static constexpr int kQuietTicksBeforeIdle = 60; // about a second at the busy pace

    // Main thread: the instance's changes are drained from now on; adding twice is harmless.
    // The timer is created with the first instance.
    static void add(VST3Plugin* instance);
    // Main thread (the instance's destructor): no drain touches the instance any more. The
    // timer goes with the last instance, so none outlives the module's code.
    static void remove(VST3Plugin* instance);

    // Main thread, for tests: instances registered, the timer's interval (0 without one).
    static int instanceCount();
    static int currentIntervalMs();
    // Main thread: one tick as the timer runs it.
    static void tick();
};

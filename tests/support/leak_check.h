#pragma once
// Main thread, last thing in a test main once every object of ours (the Qt application, the
// runtime, the effects) is gone: the sanitizer build's leak check runs here instead of at exit.
//
// Why not at exit: Qt's X11 platform starts the accessibility bridge the first time a widget
// shows, and the bridge starts Qt's D-Bus connection thread (whether or not a session bus
// exists). That thread is torn down by a static destructor during exit, and the check the
// sanitizer runs at exit can catch it half-way: its data already unlinked, not yet freed. The
// report then names a few hundred bytes inside libQt6Core and fails a test that passed, on some
// machines and not others. Here every Qt thread is still alive and holds its own data, so what
// the check reports is memory nobody can reach: a leak of ours (or of an effect we loaded).
// Later checks, the one at exit included, do nothing.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

inline void checkLeaksBeforeLibraryTeardown() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
}

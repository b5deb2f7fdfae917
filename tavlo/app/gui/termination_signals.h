#pragma once
// SIGTERM and SIGINT close the window as its close button would: the handler only writes a
// byte to a pipe, and a socket notifier on the main thread runs the shutdown.
#include <functional>

// Main thread, once: installs the handlers; onSignal runs on the main thread for each signal.
void watchTerminationSignals(std::function<void()> onSignal);

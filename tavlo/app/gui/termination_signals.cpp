/*
 * Carries SIGTERM and SIGINT out of the signal handler through a pipe, so that onSignal runs in
 * the Qt event loop as ordinary code.
 */
#include "gui/termination_signals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1); // async-signal-safe
}
} // namespace

void watchTerminationSignals(std::function<void()> onSignal) {
    if (signalPipe[0] >= 0 || pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal] {
        char bytes[16];
        // Emptying the non-blocking pipe merges several pending signals into one onSignal call.
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        onSignal();
    });
    // The handlers go in last, once the pipe they write to exists.
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

#include "scanner/protocol_channel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {
int protocolFd = STDOUT_FILENO;
} // namespace

void takeProtocolChannel() {
    std::fflush(stdout);
    // Close-on-exec, so no program a plug-in starts inherits the channel either.
    const int privateFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (privateFd < 0)
        return; // no standard output at all: nothing to protect
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(privateFd);
        return;
    }
    protocolFd = privateFd;
}

void printToken(const char* token) {
    const char* rest = token;
    size_t left = std::strlen(token);
    while (left > 0) {
        const ssize_t written = write(protocolFd, rest, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // the reader has gone; nobody is left to tell
        rest += written;
        left -= static_cast<size_t>(written);
    }
}

void printProgress() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long nowMs = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    // The first call starts the clock: a scan shorter than one interval prints nothing but
    // its token.
    static long long lastMs = nowMs;
    if (nowMs - lastMs < kProgressIntervalMs)
        return;
    lastMs = nowMs;
    printToken("VST3_SCAN_PROGRESS\n");
}

void closeProtocolChannel() {
    if (protocolFd == STDOUT_FILENO)
        dup2(STDERR_FILENO, STDOUT_FILENO); // never moved: take fd 1 from bundle code at least
    else if (protocolFd >= 0)
        close(protocolFd);
    protocolFd = -1;
}

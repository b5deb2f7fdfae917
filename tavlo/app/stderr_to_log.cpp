/*
 * Points descriptor 2 at a temporary file for the lifetime of an object, then restores it and logs
 * the captured text line by line. When nothing was redirected, captureFd_ stays -1, and that alone
 * tells the destructor there is nothing to undo.
 */
#include "stderr_to_log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <tavlo/base.h>

namespace {

// An unlinked file in the temporary folder: nothing is left behind, whatever happens.
int unlinkedTemporaryFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/tavlo-stderr-XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(name.c_str());
    return fd;
}

std::string readFrom(int fd) {
    std::string text;
    if (lseek(fd, 0, SEEK_SET) != 0)
        return text;
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(got));
    return text;
}

} // namespace

StderrToLog::StderrToLog(bool active) {
    if (!active)
        return;
    captureFd_ = unlinkedTemporaryFile();
    if (captureFd_ < 0)
        return;
    std::fflush(stderr);
    // Asking for 3 or higher keeps the copy off a standard descriptor that happens to be closed.
    savedFd_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (savedFd_ < 0 || dup2(captureFd_, STDERR_FILENO) < 0) {
        if (savedFd_ >= 0)
            close(savedFd_);
        savedFd_ = -1;
        close(captureFd_);
        captureFd_ = -1;
    }
}

StderrToLog::~StderrToLog() {
    if (captureFd_ < 0)
        return;
    std::fflush(stderr);
    // Restored before any logging: tavlo_log writes to standard error itself.
    dup2(savedFd_, STDERR_FILENO);
    close(savedFd_);
    const std::string text = readFrom(captureFd_);
    close(captureFd_);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Empty lines are dropped: "a\n\nb" logs "a" and "b", the last one without needing a
        // newline.
        if (end > start)
            tavlo_log(TAVLO_LOG_INFO, "%s", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

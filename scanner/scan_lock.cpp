#include "scanner/scan_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "scanner/protocol_channel.h"

namespace {
// How often a waiting scanner tries the lock again; a scan takes milliseconds at the least.
constexpr useconds_t kLockPollUs = 10000;
} // namespace

ScanLock::ScanLock(const std::string& listPath) {
    fd_ = open((listPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return;
    // Waiting for another scan is no stall: the wait keeps telling the module so.
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return; // no lock to be had (a file system without locks): scan all the same
        printProgress();
        usleep(kLockPollUs);
    }
}

ScanLock::~ScanLock() {
    if (fd_ >= 0)
        close(fd_); // releases the lock
}

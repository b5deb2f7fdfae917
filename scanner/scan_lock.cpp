#include "scanner/scan_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ScanLock::ScanLock(const std::string& listPath) {
    fd_ = open((listPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return;
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

ScanLock::~ScanLock() {
    if (fd_ >= 0)
        close(fd_); // releases the lock
}

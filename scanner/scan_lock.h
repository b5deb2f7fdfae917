#pragma once
// One scan at a time per list file. Scanners started at once (several applications, or a
// rescan beside a start) queue on an advisory lock beside the list; each one that gets it
// next reads the list the previous one wrote as its cache, so they reuse its result instead
// of scanning again. Scanner thread.
#include <string>

class ScanLock {
  public:
    // Waits until the lock on listPath + ".lock" is held, with signs of progress for the
    // module meanwhile (printProgress). Without a lock file (a read-only folder) the scan runs
    // unlocked: the list is still replaced atomically.
    explicit ScanLock(const std::string& listPath);
    ~ScanLock();
    ScanLock(const ScanLock&) = delete;
    ScanLock& operator=(const ScanLock&) = delete;

  private:
    int fd_ = -1;
};

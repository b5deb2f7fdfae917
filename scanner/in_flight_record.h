#pragma once
// Which bundles are being loaded right now, kept in a file beside the list
// ("vst3list.json.loading"), so that when a bundle takes the scanner itself down (kills it,
// say), the next scan knows whom to suspect. A suspect is only suspected: the scanner may as
// well have been killed from outside (the user, the host going down), so the next scan loads
// the suspects again one at a time, and gives a bundle up only when the scanner died again
// while that bundle was loading alone. The record names the scanner that wrote it (process
// id and start time): a record of a scanner that still runs is not left behind.
// Scanner thread.
#include <string>
#include <vector>

class InFlightRecord {
  public:
    // Reads what a scanner that died left behind. An empty path keeps no record.
    explicit InFlightRecord(std::string listPath);

    // The bundles the previous scanner was loading when it ended without clearing the record.
    const std::vector<std::string>& leftBehind() const { return leftBehind_; }

    // The previous scanner was loading these as suspects, one at a time: it died again with
    // a suspect loading alone, which makes that one the cause.
    bool leftWhileRetrying() const { return leftWhileRetrying_; }

    // Replaces the record with these paths (removes it when there are none); retrying marks
    // them as suspects loaded alone.
    void set(const std::vector<std::string>& paths, bool retrying = false);

  private:
    std::string path_;
    std::vector<std::string> leftBehind_;
    bool leftWhileRetrying_ = false;
    unsigned long long selfStart_ = 0; // this scanner's start time, written as the owner
};

// The start time of a process in clock ticks since boot (the kernel's own), 0 when it cannot
// be read (the process is gone). With the process id it names a process for good: an id can
// be reused, an id with its start time cannot. Any thread.
unsigned long long processStartTime(long pid);

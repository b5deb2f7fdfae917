#pragma once
// Bounds a scanner that stops moving outside bundle code (a folder on a dead network mount, a
// list file on a hung disk), where the scanner's own per-bundle time limit does not reach. The
// scanner prints signs of progress on its protocol channel while it works; when the reader
// has seen nothing from it for the stall limit, the watchdog ends it, and the reader keeps the
// last good list as for any failed scan.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Default stall limit: generous, since a scanner that moves on prints within a fraction of a
// second, and a host start should not lose its list to a slow disk.
inline constexpr std::chrono::milliseconds kDefaultScannerStallLimit{60000};

// The stall limit: ORVANE_SCAN_STALL_TIMEOUT (seconds, fractions allowed, more than 0) from
// the environment, else kDefaultScannerStallLimit. Any thread.
std::chrono::milliseconds scannerStallLimit();

// "the scanner showed no progress for 60 s", for the log and the property sheet. Any thread.
std::string stalledScannerText(std::chrono::milliseconds limit);

// One watchdog per scan, on a thread of its own. Created and destroyed by the reader thread.
class ScanWatchdog {
  public:
    // Starts watching: stall runs once, on the watchdog's thread, when no progress was noted
    // for limit (it ends the scanner, which makes the reader's blocked read return).
    ScanWatchdog(std::chrono::milliseconds limit, std::function<void()> stall);
    // Stops watching and joins the watchdog's thread.
    ~ScanWatchdog();
    ScanWatchdog(const ScanWatchdog&) = delete;
    ScanWatchdog& operator=(const ScanWatchdog&) = delete;

    // The scanner showed life (output arrived, or it was started again). Reader thread.
    void noteProgress();
    // True once stall has run. Reader thread.
    bool fired();
    std::chrono::milliseconds limit() const { return limit_; }

  private:
    using Clock = std::chrono::steady_clock;
    void watch();

    const std::chrono::milliseconds limit_;
    const std::function<void()> stall_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point lastProgress_;
    bool stopping_ = false;
    bool fired_ = false;
    std::thread thread_;
};

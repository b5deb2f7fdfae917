/*
 * Runs a thread that sleeps until the last noted progress plus the limit, then either sleeps on or
 * calls stall_ and ends. Reader and watchdog share the progress time and two flags under mutex_.
 */
#include "discovery/scan_watchdog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::chrono::milliseconds scannerStallLimit() {
    if (const char* text = std::getenv("ORVANE_SCAN_STALL_TIMEOUT")) {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        // A day at most: beyond that the bound is no bound, and the arithmetic stays exact.
        if (end != text && *end == 0 && std::isfinite(seconds) && seconds > 0 && seconds <= 86400)
            return std::chrono::milliseconds(std::max(1LL, std::llround(seconds * 1000)));
    }
    return kDefaultScannerStallLimit;
}

std::string stalledScannerText(std::chrono::milliseconds limit) {
    char text[96];
    std::snprintf(text, sizeof text, "the scanner showed no progress for %g s",
                  static_cast<double>(limit.count()) / 1000.0);
    return text;
}

ScanWatchdog::ScanWatchdog(std::chrono::milliseconds limit, std::function<void()> stall)
    : limit_(limit), stall_(std::move(stall)), lastProgress_(Clock::now()) {
    // Started last, when the members watch() reads are all set.
    thread_ = std::thread([this] { watch(); });
}

ScanWatchdog::~ScanWatchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so watch() cannot miss it between its test and its wait.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ScanWatchdog::noteProgress() {
    std::lock_guard<std::mutex> lock(mutex_);
    lastProgress_ = Clock::now();
}

bool ScanWatchdog::fired() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
}

void ScanWatchdog::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const Clock::time_point due = lastProgress_ + limit_;
        if (Clock::now() < due) {
            // Progress moves the deadline on without a wake-up: it is checked when due.
            changed_.wait_until(lock, due);
            continue;
        }
        // Set before stall_ runs, so a reader it releases already sees fired() true. Unlocking
        // keeps noteProgress() and fired() from blocking meanwhile.
        fired_ = true;
        lock.unlock();
        stall_();
        return;
    }
}

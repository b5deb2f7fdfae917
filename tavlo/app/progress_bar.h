#pragma once
// A one-line progress bar on standard error, redrawn in place, with the time left. Drawn only
// when standard error is a terminal, so that logs and pipes never see it; asked for lines
// (--progress) and not on a terminal, it prints "42% 01:10 left" every few seconds instead.
// Command thread.
#include <chrono>
#include <cstddef>
#include <string>

class ProgressBar {
  public:
    // Shows the bar only for work of at least minimumTotal units and a terminal on stderr.
    // With lines, shows progress also off a terminal, as lines (any amount of work).
    ProgressBar(size_t total, size_t minimumTotal, bool lines = false);
    // Clears the line if the bar was drawn.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(size_t done);
    // Whether anything is shown (otherwise no one needs to call update).
    bool visible() const { return visible_; }

    // "1:05 left" from the share done and the time taken so far; empty until it can tell.
    static std::string timeLeftText(size_t done, size_t total, double elapsedSeconds);
    // "42% 01:10 left" (the time left empty until it can tell): a line of --progress.
    static std::string progressLineText(size_t done, size_t total, double elapsedSeconds);

  private:
    size_t total_;
    bool asLines_; // not a terminal: lines every few seconds
    bool visible_;
    double lastLineSeconds_ = 0.0;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

#pragma once
// A one-line progress bar on standard error, redrawn in place. Drawn only when standard
// error is a terminal, so that logs and pipes never see it. Command thread.
#include <cstddef>

class ProgressBar {
  public:
    // Shows the bar only for work of at least minimumTotal units and a terminal on stderr.
    ProgressBar(size_t total, size_t minimumTotal);
    // Clears the line if the bar was drawn.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(size_t done);

  private:
    size_t total_;
    bool visible_;
    int lastPercent_ = -1;
};

/*
 * Draws a progress line on standard error and rewrites it in place with a carriage return. The
 * constructor decides once whether the bar is visible; update then redraws only when the whole
 * percentage changes, and the destructor blanks the line.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {
constexpr int barWidth = 40;
// The 24 columns beside the bar are two brackets, two spaces, four for the percentage and sixteen
// for the time left.
constexpr int lineWidth = barWidth + 24;
} // namespace

ProgressBar::ProgressBar(size_t total, size_t minimumTotal)
    : total_(total), visible_(total >= minimumTotal && total > 0 && isatty(STDERR_FILENO)) {}

ProgressBar::~ProgressBar() {
    if (visible_ && lastPercent_ >= 0)
        std::fprintf(stderr, "\r%*s\r", lineWidth, "");
}

std::string ProgressBar::timeLeftText(size_t done, size_t total, double elapsedSeconds) {
    if (done == 0 || total == 0 || elapsedSeconds <= 0.0)
        return {};
    // Assumes a steady pace: 25 of 100 units in 10 s leave 10 * 75 / 25 = 30 s, shown as "0:30
    // left".
    double left = elapsedSeconds * double(total - std::min(done, total)) / double(done);
    long seconds = long(left + 0.5);
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld left", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(text, sizeof(text), "%ld:%02ld left", seconds / 60, seconds % 60);
    return text;
}

void ProgressBar::update(size_t done) {
    if (!visible_)
        return;
    int percent = int(done >= total_ ? 100 : done * 100 / total_);
    if (percent == lastPercent_)
        return;
    lastPercent_ = percent;
    int filled = percent * barWidth / 100;
    std::string bar(size_t(filled), '#');
    bar.append(size_t(barWidth - filled), '-');
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::string left = timeLeftText(done, total_, elapsed);
    std::fprintf(stderr, "\r[%s] %3d%% %-16s", bar.c_str(), percent, left.c_str());
    std::fflush(stderr);
}

/*
 * Shows how far a job has come on standard error, either as a bar redrawn over itself or as
 * separate lines at intervals. The constructor settles once which of the two applies, or neither,
 * and update follows that choice, with time counted from the object's construction. The two text
 * functions extrapolate linearly from the share done and keep no state.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {
constexpr int barWidth = 40;
// Covers what update draws besides the bar: two brackets, two spaces, four characters of
// percentage and 16 of time make 24, so the destructor's blanks reach the end of the line.
constexpr int lineWidth = barWidth + 24;
constexpr double lineIntervalSeconds = 3.0; // --progress off a terminal
} // namespace

// visible_ is computed from asLines_, so asLines_ must stay declared before it.
ProgressBar::ProgressBar(size_t total, size_t minimumTotal, bool lines)
    : total_(total), asLines_(lines && !isatty(STDERR_FILENO)),
      visible_(total > 0 && (asLines_ || (total >= minimumTotal && isatty(STDERR_FILENO)))) {}

ProgressBar::~ProgressBar() {
    if (visible_ && !asLines_ && lastPercent_ >= 0)
        std::fprintf(stderr, "\r%*s\r", lineWidth, "");
}

std::string ProgressBar::timeLeftText(size_t done, size_t total, double elapsedSeconds) {
    if (done == 0 || total == 0 || elapsedSeconds <= 0.0)
        return {};
    // With 25 of 100 units done in 10 seconds, 10 * 75 / 25 gives "0:30 left".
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

std::string ProgressBar::progressLineText(size_t done, size_t total, double elapsedSeconds) {
    const int percent = int(total == 0 || done >= total ? 100 : done * 100 / total);
    std::string line = std::to_string(percent) + "%";
    if (done == 0 || total == 0 || elapsedSeconds <= 0.0)
        return line;
    const double left = elapsedSeconds * double(total - std::min(done, total)) / double(done);
    const long seconds = long(left + 0.5);
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof(text), " %ld:%02ld:%02ld left", seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof(text), " %02ld:%02ld left", seconds / 60, seconds % 60);
    return line + text;
}

void ProgressBar::update(size_t done) {
    if (!visible_)
        return;
    if (asLines_) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        // lastLineSeconds_ starts at 0, so the first line comes after three seconds and shorter
        // work prints none.
        if (elapsed - lastLineSeconds_ < lineIntervalSeconds)
            return;
        lastLineSeconds_ = elapsed;
        std::fprintf(stderr, "%s\n", progressLineText(done, total_, elapsed).c_str());
        std::fflush(stderr);
        return;
    }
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

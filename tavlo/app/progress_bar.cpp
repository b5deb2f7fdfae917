#include "progress_bar.h"

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {
constexpr int barWidth = 40;
}

ProgressBar::ProgressBar(size_t total, size_t minimumTotal)
    : total_(total), visible_(total >= minimumTotal && total > 0 && isatty(STDERR_FILENO)) {}

ProgressBar::~ProgressBar() {
    if (visible_ && lastPercent_ >= 0)
        std::fprintf(stderr, "\r%*s\r", barWidth + 8, "");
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
    std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush(stderr);
}

/*
 * Shows and logs how the audio thread keeps up. A one-second timer on the main thread calls tick,
 * which reads the running totals in AudioHealth, subtracts those of the previous tick, and updates
 * one label for the audio thread and one for the shown filters. The totals are never reset here;
 * the last seen values live in this object. logTotals reports the whole run instead.
 */
#include "gui/audio_health_view.h"

#include <cstring>

#include <QDateTime>
#include <QLabel>
#include <QTimer>

#include <tavlo/base.h>

#include "app_thread.h"

namespace {
constexpr int tickIntervalMs = 1000;

// A whole of 0, as when nothing was played, gives a dash instead of a division by zero; 1 of 4
// gives "25.0 %".
QString percent(uint64_t part, uint64_t whole) {
    return whole ? QString::asprintf("%.1f %%", 100.0 * double(part) / double(whole))
                 : QString("-");
}
} // namespace

AudioHealthView::AudioHealthView(const AudioHealth& health, ShownFilters shownFilters,
                                 QObject* parent)
    : QObject(parent), health_(health), shownFilters_(std::move(shownFilters)),
      statusLabel_(new QLabel), filterLoadLabel_(new QLabel), timer_(new QTimer(this)) {
    ASSERT_APP_THREAD(AppThread::Main);
    statusLabel_->setObjectName("audioHealth");
    filterLoadLabel_->setObjectName("filterLoad");
    filterLoadLabel_->setWordWrap(true);
    statusLabel_->setText("Audio thread busy - · late periods: 0");
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_->start(tickIntervalMs);
}

std::string AudioHealthView::latePeriodsLine(uint64_t count) {
    return "audio: " + std::to_string(count) + " late periods in the last second";
}

void AudioHealthView::logScheduling() {
    // Logs the outcome once. While it is still Unknown the flag stays unset, so the next tick
    // tries again.
    if (schedulingLogged_)
        return;
    // Acquire pairs with the release store in prepareAudioThread, so the schedulingError read
    // below belongs to this outcome.
    const RealtimeScheduling scheduling = health_.scheduling.load(std::memory_order_acquire);
    if (scheduling == RealtimeScheduling::Unknown)
        return;
    schedulingLogged_ = true;
    if (scheduling == RealtimeScheduling::Granted) {
        tavlo_log(TAVLO_LOG_INFO, "audio: the audio thread runs with real-time scheduling");
        return;
    }
    const int error = health_.schedulingError.load(std::memory_order_relaxed);
    tavlo_log(TAVLO_LOG_WARNING,
              "audio: real-time scheduling was refused (%s); the audio thread runs at normal "
              "priority",
              error ? std::strerror(error) : "no reason given");
}

void AudioHealthView::tick() {
    ASSERT_APP_THREAD(AppThread::Main);
    logScheduling();
    // Separate relaxed loads: a period finishing in between may show in one counter and not yet in
    // another, which the next tick evens out.
    const uint64_t late = health_.latePeriods.load(std::memory_order_relaxed);
    const uint64_t underflows = health_.underflows.load(std::memory_order_relaxed);
    const uint64_t busy = health_.busyNs.load(std::memory_order_relaxed);
    const uint64_t played = health_.playedNs.load(std::memory_order_relaxed);
    if (late > lastLate_)
        tavlo_log(TAVLO_LOG_WARNING, "%s", latePeriodsLine(late - lastLate_).c_str());
    if (underflows > lastUnderflows_)
        tavlo_log(TAVLO_LOG_WARNING, "audio: %llu device underflows in the last second",
                  static_cast<unsigned long long>(underflows - lastUnderflows_));

    // The share covers the time since the last tick, while the late count is the total: 250 ms of
    // rendering for 1000 ms of audio shows 25.0 %.
    QString text = "Audio thread busy " + percent(busy - lastBusyNs_, played - lastPlayedNs_) +
                   QString(" · late periods: %1").arg(late);
    if (underflows > 0)
        text += QString(", underflows: %1").arg(underflows);
    const int64_t lastProblem = health_.lastProblemNs.load(std::memory_order_relaxed);
    // Nanoseconds to the milliseconds that QDateTime takes.
    if (lastProblem > 0)
        text += " (last " +
                QDateTime::fromMSecsSinceEpoch(lastProblem / 1000000).toString("HH:mm:ss") + ")";
    statusLabel_->setText(text);
    // Must come before the last values are overwritten below, or the played time would be 0 and
    // each share a dash.
    updateFilterLoad(played - lastPlayedNs_);

    lastLate_ = late;
    lastUnderflows_ = underflows;
    lastBusyNs_ = busy;
    lastPlayedNs_ = played;
}

void AudioHealthView::logTotals() const {
    ASSERT_APP_THREAD(AppThread::Main);
    const uint64_t played = health_.playedNs.load(std::memory_order_relaxed);
    tavlo_log(
        TAVLO_LOG_INFO, "audio: %llu periods played, %llu late, %llu device underflows, busy %s",
        static_cast<unsigned long long>(health_.periods.load(std::memory_order_relaxed)),
        static_cast<unsigned long long>(health_.latePeriods.load(std::memory_order_relaxed)),
        static_cast<unsigned long long>(health_.underflows.load(std::memory_order_relaxed)),
        percent(health_.busyNs.load(std::memory_order_relaxed), played).toStdString().c_str());
}

void AudioHealthView::updateFilterLoad(uint64_t playedDeltaNs) {
    std::unordered_map<tavlo_source_t*, uint64_t> now;
    QStringList parts;
    // An unset callback counts as no filters, which clears the label.
    for (const ShownFilter& shown : shownFilters_ ? shownFilters_() : std::vector<ShownFilter>{}) {
        const uint64_t ns = tavlo_filter_audio_ns(shown.filter);
        now[shown.filter] = ns;
        auto previous = lastFilterNs_.find(shown.filter);
        // A filter seen for the first time, or whose counter went back, counts as 0; the unsigned
        // subtraction would otherwise wrap to a huge share.
        const uint64_t delta =
            previous != lastFilterNs_.end() && previous->second <= ns ? ns - previous->second : 0;
        parts << QString::fromStdString(shown.name) + " " + percent(delta, playedDeltaNs);
    }
    // Replacing the map drops filters no longer shown, so their pointers are not kept and one that
    // returns starts again at 0.
    lastFilterNs_ = std::move(now);
    filterLoadLabel_->setText(parts.isEmpty() ? QString()
                                              : "Share of the audio time: " + parts.join(", "));
}

#pragma once
// The audio thread's health for people: a status-bar label with its busy share and the late
// periods and device underflows so far (the count stays visible, with the time of the last
// one), a line under the filter list with each filter's share of the audio time, and log
// lines: once a second while periods run late ("audio: N late periods in the last second"),
// and once when the audio thread's request for real-time scheduling is answered.
//
// Main thread. It reads the output's AudioHealth and the host library's per-filter times,
// once a second, and never waits for the audio thread.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>

#include <tavlo/source.h>

#include "gui/audio_health.h"

class QLabel;
class QTimer;

class AudioHealthView : public QObject {
  public:
    // One filter of the shown chain, for the load line.
    struct ShownFilter {
        std::string name;
        tavlo_source_t* filter = nullptr; // borrowed for the call
    };
    using ShownFilters = std::function<std::vector<ShownFilter>()>;

    // Main thread. health must outlive the view; shownFilters gives the filters whose share
    // the load line lists (the selected source's chain).
    AudioHealthView(const AudioHealth& health, ShownFilters shownFilters, QObject* parent);

    // The widgets, owned by whoever adds them to a layout.
    QLabel* statusLabel() const { return statusLabel_; }
    QLabel* filterLoadLabel() const { return filterLoadLabel_; }

    // Main thread: one update (the timer runs it every second; tests call it directly).
    void tick();
    // Main thread, once the output has stopped: one log line with the totals ("audio: 3000
    // periods played, 0 late, 0 device underflows, busy 21.3 %").
    void logTotals() const;

    // The log line for late periods in the last second.
    static std::string latePeriodsLine(uint64_t count);

  private:
    void logScheduling();
    void updateFilterLoad(uint64_t playedDeltaNs);

    const AudioHealth& health_;
    const ShownFilters shownFilters_;
    QLabel* statusLabel_ = nullptr;
    QLabel* filterLoadLabel_ = nullptr;
    QTimer* timer_ = nullptr;
    // The figures of the previous tick, for per-second deltas.
    uint64_t lastLate_ = 0;
    uint64_t lastUnderflows_ = 0;
    uint64_t lastBusyNs_ = 0;
    uint64_t lastPlayedNs_ = 0;
    std::unordered_map<tavlo_source_t*, uint64_t> lastFilterNs_;
    bool schedulingLogged_ = false;
};

/*
 * Runs the main window: the sources, the filter chain of the selected one, the property sheet of
 * the selected filter, the meters and the shutdown. Copying settings and rebuilding chains is
 * queued to the settings thread by onSettings, and the follow-up returns to the main thread.
 * Selecting a filter therefore goes through requestSheet to showSettingsCopy, which drops an
 * answer for a filter that is no longer selected. While the code changes the lists itself it keeps
 * refreshing_ on. Closing first runs shutdown, and the window accepts a close event only after
 * that has finished.
 */
#include "gui/host_window.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>

#include <tavlo/base.h>
#include <tavlo/properties.h>
#include <tavlo/source.h>

#include "app_thread.h"
#include "gui/audio_health_view.h"
#include "gui/audio_output.h"
#include "gui/filter_latency.h"
#include "gui/property_sheet_view.h"
#include "settings_worker.h"
#include "vst3_filter_keys.h"

namespace {
// Meter scale: -60 dBFS to 0 dBFS, falling by about 20 dB a second.
constexpr double meterFloorDb = -60.0;
// Subtracted once in each updateTransport call, so the fall per second depends on how often that
// runs: 20 calls a second give the 20 dB above.
constexpr double meterFallDbPerTick = 1.0;
constexpr int undoLimit = 200;

// The seconds are padded to four characters: 3120000 frames at 48000 Hz are 65 seconds and print
// as "1:05.0". A zero rate prints "0:00.0".
QString timeText(size_t frames, uint32_t rate) {
    const double seconds = rate ? double(frames) / rate : 0.0;
    const int minutes = int(seconds / 60);
    return QString::asprintf("%d:%04.1f", minutes, seconds - minutes * 60);
}

} // namespace

// Fills a new data object, so the caller can read it while the filter goes on using its own. A
// filter without settings gives an empty object.
DataRef copySettingsOf(tavlo_source_t* filter) {
    DataRef own(tavlo_source_get_settings(filter));
    DataRef copy = DataRef::created();
    if (own)
        tavlo_data_apply(copy.get(), own.get());
    return copy;
}

// The order of the steps matters: the player exists before the output that pulls from it, and the
// widgets exist before updateTitle and updateStatus use them. The options for the editor and for
// playback are only noted here, to be acted on later.
HostWindow::HostWindow(SettingsWorker& settings, const HostWindowOptions& options)
    : settings_(settings), options_(options) {
    ASSERT_APP_THREAD(AppThread::Main);
    const uint32_t channels = tavlo_speaker_layout_channels(options.speakers);
    // The player's last reference to a removed source goes to the settings thread, where
    // sources are destroyed.
    SettingsWorker* worker = &settings_;
    player_ = std::make_unique<LivePlayer>(
        options.sampleRate, channels, [worker](tavlo_source_t* source) {
            worker->post([source] { tavlo_source_release(source); });
        });
    history_ = new QUndoStack(this);
    // Removed sources keep their audio stream in their step: the oldest steps go at some point.
    history_->setUndoLimit(undoLimit);
    buildWidgets();
    updateTitle();
    connect(history_, &QUndoStack::cleanChanged, this, [this] { updateTitle(); });
    pendingEditor_ = options.openEditor ? PendingEditor::own : PendingEditor::none;
    playPending_ = options.play;

    AudioOutputRequest request;
    request.sampleRate = options.sampleRate;
    request.channels = channels;
    // A period is a hundredth of a second: 480 frames at 48000 Hz, 441 at 44100 Hz.
    request.periodFrames = options.sampleRate / 100;
    request.silent = options.silentOutput;
    LivePlayer* player = player_.get();
    // The render callback holds a bare pointer to the player, so output_ has to be reset before
    // player_ is destroyed.
    output_ = openAudioOutput(
        request, [player](float* out, uint32_t frames) { return player->render(out, frames); },
        health_);
    tavlo_log(TAVLO_LOG_INFO, "tavlo gui: %s", output_->description().c_str());
    tavlo_set_update_properties_handler(&HostWindow::propertiesUpdateRequested, this);
    // A filter on the application object sees the events of other windows too, which is how
    // eventFilter gets to the effects' editor windows.
    qApp->installEventFilter(this);
    startProbe();
    updateStatus();
}

// The event filter and the update handler both point at this window and must be gone before it is.
// Resetting output_ in the body ends the render callback while player_ still exists, whatever the
// order of the members.
HostWindow::~HostWindow() {
    qApp->removeEventFilter(this);
    tavlo_set_update_properties_handler(nullptr, nullptr);
    output_.reset();
}

// Runs work on the settings thread and then queues the follow-up for the main thread, where
// pendingTasks_ is also raised and lowered, so the counter needs no lock. An empty follow-up still
// lowers it. The task captures this window, so the window must outlive its pending tasks.
void HostWindow::onSettings(std::function<void()> work, std::function<void()> then) {
    ASSERT_APP_THREAD(AppThread::Main);
    ++pendingTasks_;
    settings_.post([this, work = std::move(work), then = std::move(then)]() mutable {
        work();
        QMetaObject::invokeMethod(
            this,
            [this, then = std::move(then)] {
                --pendingTasks_;
                if (then)
                    then();
            },
            Qt::QueuedConnection);
    });
}

// param is the window given at registration. The comparison is queued to the main thread, which
// owns the selection and the widgets: an update of the probe renews the scan line, one of the
// shown filter fetches its sheet again.
void HostWindow::propertiesUpdateRequested(tavlo_source_t* source, void* param) {
    auto* self = static_cast<HostWindow*>(param);
    // Only compared, never dereferenced here: the source may be gone by the time this runs.
    QMetaObject::invokeMethod(
        self,
        [self, source] {
            // Clearing the handler in shutdown does not recall calls that are already queued, so
            // they are dropped here.
            if (self->shuttingDown_)
                return;
            if (source == self->probe_)
                self->updateStatus();
            if (source && source == self->sheetView_->filter())
                self->requestSheet(source);
        },
        Qt::QueuedConnection);
}

// Creates a filter that sits in no chain; updateStatus reads the state of the scan from its effect
// list. Without the filter type there is nothing to create.
void HostWindow::startProbe() {
    if (!tavlo_find_source_info(vst3_filter_keys::kFilterType))
        return;
    // The settings thread writes the slot and the main thread reads it in the follow-up, after the
    // write. The slot is also a member, so the probe can still be reached when the follow-up
    // returns early.
    std::shared_ptr<tavlo_source_t*> slot = probeSlot_;
    onSettings(
        [slot] {
            *slot = tavlo_source_create(vst3_filter_keys::kFilterType, "scan probe", nullptr);
        },
        [this, slot] {
            if (shuttingDown_)
                return; // the shutdown's settings task releases it
            probe_ = *slot;
            updateStatus();
        });
}

QString HostWindow::scanStatus() const {
    return scanLabel_->text();
}

QString HostWindow::audioStatus() const {
    return audioLabel_->text();
}

void HostWindow::updateStatus() {
    audioLabel_->setText(QString::fromStdString(output_ ? output_->description() : "Audio: off"));
    if (!tavlo_find_source_info(vst3_filter_keys::kFilterType)) {
        scanLabel_->setText("VST3 effects unavailable: no module registers vst3_filter");
        return;
    }
    if (!probe_) {
        scanLabel_->setText("VST3 scan: starting");
        return;
    }
    // The effect list doubles as the progress signal: disabled means a scan is running, enabled
    // means it is done. The list belongs to the sheet, so the sheet is destroyed only after the
    // last use.
    tavlo_properties_t* sheet = tavlo_source_properties(probe_);
    tavlo_property_t* list = tavlo_properties_get(sheet, vst3_filter_keys::kPlugin);
    if (!list) {
        scanLabel_->setText("VST3 scan: no effect list");
    } else if (!tavlo_property_enabled(list)) {
        scanWasDone_ = false;
        scanLabel_->setText("VST3 scan: scanning for effects...");
    } else {
        // Only the change from scanning to done requests the sheet. sheetDrawn calls this method
        // too, so a request on every call could turn each draw into another one.
        if (!scanWasDone_ && sheetView_->filter()) {
            // The scan that started with the module has no sheet to refresh: the host brings
            // the shown one up to date itself.
            requestSheet(sheetView_->filter());
        }
        scanWasDone_ = true;
        const size_t effects = tavlo_property_list_item_count(list) - 1; // minus "select"
        scanLabel_->setText(QString("VST3 scan: done, %1 effect%2 available")
                                .arg(effects)
                                .arg(effects == 1 ? "" : "s"));
    }
    if (sheet)
        tavlo_properties_destroy(sheet);
}

void HostWindow::updateTransport() {
    const size_t length = player_->length();
    const size_t position = std::min(player_->position(), length);
    const uint32_t rate = player_->sampleRate();
    positionLabel_->setText(timeText(position, rate) + " / " + timeText(length, rate));
    // While the user drags the handle it is left alone, or this update would pull it away. The
    // slider counts hundredths of a second: 480000 frames at 48000 Hz give a range up to 1000.
    if (!positionSlider_->isSliderDown()) {
        positionSlider_->setRange(0, int(length * 100 / std::max<uint32_t>(rate, 1)));
        positionSlider_->setValue(int(position * 100 / std::max<uint32_t>(rate, 1)));
    }
    const TransportState state = player_->state();
    player_->reclaim();
    playButton_->setEnabled(state != TransportState::Playing);
    pauseButton_->setEnabled(state == TransportState::Playing);
    bool metersMoving = state == TransportState::Playing;
    // Row i shows sources_[i], as refreshSources adds the rows in that order; both counts bound
    // the loop.
    for (int i = 0; i < sourceList_->topLevelItemCount() && i < int(sources_.size()); ++i) {
        auto* bar =
            qobject_cast<QProgressBar*>(sourceList_->itemWidget(sourceList_->topLevelItem(i), 1));
        if (!bar)
            continue;
        const float peak = player_->takePeak(sources_[size_t(i)].source);
        // The logarithm of zero has no finite value, so silence is taken as the floor.
        double db = peak > 0.0f ? 20.0 * std::log10(double(peak)) : meterFloorDb;
        // The bar holds tenths of a dB above the floor and so remembers the last level. With the
        // bar at 400 (-20 dB) and a new peak of -26 dB, the fall allows -21 dB, which is louder
        // than the peak, and the bar goes to 390.
        db = std::max(db, double(bar->value()) / 10.0 + meterFloorDb - meterFallDbPerTick);
        db = std::clamp(db, meterFloorDb, 0.0);
        bar->setValue(int((db - meterFloorDb) * 10.0));
        // After playback stops, the faster interval stays until the last bar has fallen to zero.
        metersMoving = metersMoving || bar->value() > 0;
        bar->setFormat(peak > 0.0f ? QString::asprintf("%.1f dB", 20.0 * std::log10(double(peak)))
                                   : QString());
    }
    // A stopped window with its meters down looks only twice a second.
    const int interval = metersMoving ? meterIntervalMs : idleMeterIntervalMs;
    if (meterTimer_->interval() != interval)
        meterTimer_->setInterval(interval);
}

// Rebuilds the source list and then the chain from sources_. The meter bars are new, so they start
// from the floor again.
void HostWindow::refreshSources() {
    refreshing_ = true;
    sourceList_->clear();
    for (const Source& source : sources_) {
        auto* item = new QTreeWidgetItem(sourceList_);
        item->setText(0, QString::fromUtf8(tavlo_source_get_name(source.source)));
        if (!source.stream)
            item->setToolTip(0, "no audio (the file could not be read)");
        auto* bar = new QProgressBar;
        bar->setRange(0, int(-meterFloorDb * 10));
        bar->setValue(0);
        bar->setTextVisible(true);
        bar->setMaximumHeight(16);
        sourceList_->setItemWidget(item, 1, bar);
    }
    // After a removal the index may lie past the end; it moves to the last source, or to -1 when
    // none is left.
    if (selectedSource_ >= int(sources_.size()))
        selectedSource_ = int(sources_.size()) - 1;
    if (selectedSource_ >= 0)
        sourceList_->setCurrentItem(sourceList_->topLevelItem(selectedSource_));
    refreshing_ = false;
    refreshChain();
}

// Disabled filters get a row as well, so a row number is also the index into the source's filters,
// which selectFilter and updateLatency rely on.
void HostWindow::refreshChain() {
    refreshing_ = true;
    chainList_->clear();
    if (selectedSource_ >= 0 && selectedSource_ < int(sources_.size())) {
        for (const Filter& filter : sources_[size_t(selectedSource_)].filters) {
            QString label = QString::fromUtf8(tavlo_source_get_name(filter.filter));
            if (!filter.effectName.empty())
                label += QString::fromUtf8(" \u2014 ") + QString::fromStdString(filter.effectName);
            auto* item = new QListWidgetItem(label, chainList_);
            // The label is kept apart from the visible text because updateLatency appends the
            // latency to it; building on the visible text would add another suffix each time.
            item->setData(Qt::UserRole, label);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
            item->setCheckState(filter.enabled ? Qt::Checked : Qt::Unchecked);
            if (!filter.enabled) // out of the chain: drawn greyed, still selectable
                item->setForeground(
                    chainList_->palette().brush(QPalette::Disabled, QPalette::Text));
        }
        if (selectedFilter_ >= 0)
            chainList_->setCurrentRow(selectedFilter_);
    }
    refreshing_ = false;
    updateLatency();
}

void HostWindow::updateLatency() {
    if (selectedSource_ < 0 || selectedSource_ >= int(sources_.size())) {
        latencyLabel_->setText(QString());
        return;
    }
    const Source& source = sources_[size_t(selectedSource_)];
    const uint32_t rate = options_.sampleRate;
    long long total = 0;
    for (size_t f = 0; f < source.filters.size() && int(f) < chainList_->count(); ++f) {
        const FilterLatency latency = readFilterLatency(source.filters[f].filter);
        QListWidgetItem* item = chainList_->item(int(f));
        QString text = item->data(Qt::UserRole).toString();
        QString tip;
        if (latency.known) {
            text += QString("   [%1]").arg(latencyText(latency.total(), rate));
            tip = "Latency: " + latencyText(latency.total(), rate);
            if (latency.blockDelay)
                tip += QString(", of which %1 for the effect's fixed blocks")
                           .arg(latencyText(latency.blockDelay, rate));
            // applyChain leaves disabled filters out, so they show their own latency but add
            // nothing to the total: 512 enabled and 1024 disabled make 512.
            if (source.filters[f].enabled)
                total += latency.total();
        }
        if (item->text() != text) {
            // The old value is put back rather than false, so a caller that already has the flag
            // on keeps it.
            const bool was = refreshing_;
            refreshing_ = true;
            item->setText(text);
            item->setToolTip(tip);
            refreshing_ = was;
        }
    }
    latencyLabel_->setText("Chain latency: " + latencyText(total, rate));
}

void HostWindow::selectSource(int index) {
    if (index < 0 || index >= int(sources_.size()))
        index = -1;
    // Choosing the current source again keeps its selected filter and sheet. When the list has no
    // current item, the call goes on and sets one.
    if (index == selectedSource_ && sourceList_->currentItem())
        return;
    selectedSource_ = index;
    selectedFilter_ = -1;
    sheetView_->clear();
    refreshing_ = true;
    if (index >= 0)
        sourceList_->setCurrentItem(sourceList_->topLevelItem(index));
    refreshing_ = false;
    refreshChain();
    if (index >= 0 && !sources_[size_t(index)].filters.empty())
        selectFilter(0);
}

// An index out of range selects nothing. The old sheet goes at once and the new one comes after
// the settings thread has copied the settings, so the view is empty in between.
void HostWindow::selectFilter(int index) {
    if (selectedSource_ < 0)
        return;
    const Source& source = sources_[size_t(selectedSource_)];
    if (index < 0 || index >= int(source.filters.size()))
        index = -1;
    selectedFilter_ = index;
    refreshing_ = true;
    chainList_->setCurrentRow(index);
    refreshing_ = false;
    sheetView_->clear();
    if (index >= 0)
        requestSheet(source.filters[size_t(index)].filter);
}

// The shared DataRef carries the copy from the settings thread to the follow-up. The filter
// pointer goes along so that showSettingsCopy can tell whether the answer still fits the
// selection.
void HostWindow::requestSheet(tavlo_source_t* filter) {
    auto copy = std::make_shared<DataRef>();
    onSettings([filter, copy] { *copy = copySettingsOf(filter); },
               [this, filter, copy] { showSettingsCopy(filter, *copy); });
}

void HostWindow::showSettingsCopy(tavlo_source_t* filter, const DataRef& copy) {
    if (shuttingDown_ || selectedSource_ < 0 || selectedFilter_ < 0)
        return;
    Source& source = sources_[size_t(selectedSource_)];
    if (selectedFilter_ >= int(source.filters.size()))
        return;
    Filter& shown = source.filters[size_t(selectedFilter_)];
    if (shown.filter != filter)
        return; // another filter was selected meanwhile
    sheetView_->showSheet(filter, copy);
    // The chain list names the effect as the sheet's effect list does.
    std::string effect = tavlo_data_get_string(copy.get(), vst3_filter_keys::kName);
    tavlo_property_t* list = tavlo_properties_get(sheetView_->sheet(), vst3_filter_keys::kPlugin);
    const std::string chosen = tavlo_data_get_string(copy.get(), vst3_filter_keys::kPlugin);
    // The stored name is only the fallback: when a list entry has the chosen class as its value,
    // the name of that entry wins.
    for (size_t i = 0; list && !chosen.empty() && i < tavlo_property_list_item_count(list); ++i)
        if (chosen == tavlo_property_list_item_string(list, i))
            effect = tavlo_property_list_item_name(list, i);
    // effectName is also part of the window title that filterOfEditor compares, so it has to
    // follow the effect. The rows are rebuilt only when it changes.
    if (effect != shown.effectName) {
        shown.effectName = effect;
        refreshChain();
    }
}

// Besides the status, this serves a pending wish to open an editor. The wish survives draws
// without a usable button, and a generic one falls back to the editor button.
void HostWindow::sheetDrawn() {
    updateStatus();
    if (pendingEditor_ == PendingEditor::none || !sheetView_->sheet())
        return;
    auto usable = [this](const char* name) {
        tavlo_property_t* button = tavlo_properties_get(sheetView_->sheet(), name);
        return button && tavlo_property_visible(button) && tavlo_property_enabled(button);
    };
    // The generic window has a button of its own only beside an editor of the effect's own;
    // for an effect without one, the editor button opens the generic window.
    const char* button = nullptr;
    if (pendingEditor_ == PendingEditor::generic && usable(vst3_filter_keys::kOpenGeneric))
        button = vst3_filter_keys::kOpenGeneric;
    else if (usable(vst3_filter_keys::kOpenEditor))
        button = vst3_filter_keys::kOpenEditor;
    if (!button)
        return; // the effect is not loaded yet: the next draw tries again
    // Cleared before the press, so a draw that comes in between does not schedule a second one.
    pendingEditor_ = PendingEditor::none;
    // Pressed after this draw has finished, as a click would be.
    QTimer::singleShot(0, this, [this, button] {
        // The selection may have changed since the timer was set, so the filter is read again.
        tavlo_source_t* filter = sheetView_->filter();
        if (filter && sheetView_->pressButton(button))
            tavlo_log(TAVLO_LOG_INFO, "tavlo gui: opened the editor of '%s'",
                      tavlo_source_get_name(filter));
    });
}

// Takes the lowest free number: with "VST3 1" and "VST3 3" taken the result is "VST3 2". Names are
// compared within this source only.
std::string HostWindow::uniqueFilterName(const Source& source) const {
    std::set<std::string> taken;
    for (const Filter& filter : source.filters)
        taken.insert(tavlo_source_get_name(filter.filter));
    for (int n = 1;; ++n) {
        std::string name = "VST3 " + std::to_string(n);
        if (!taken.count(name))
            return name;
    }
}

// The task works on a copy of the filter list, as the list may have changed by the time the
// settings thread gets to it. The order of the list becomes the order of the chain.
void HostWindow::applyChain(int sourceIndex) {
    const Source& source = sources_[size_t(sourceIndex)];
    tavlo_source_t* parent = source.source;
    std::vector<Filter> filters = source.filters;
    // The host's chain has no insert or move: take every filter out and put the enabled ones
    // back in order. The library waits for a packet under way at each removal.
    onSettings(
        [parent, filters] {
            for (const Filter& filter : filters)
                tavlo_source_filter_remove(parent, filter.filter);
            for (const Filter& filter : filters)
                if (filter.enabled)
                    tavlo_source_filter_add(parent, filter.filter);
        },
        {});
}

// Sound stops first, then the views are emptied, and the sources go last through destroyAll, which
// receives done. The update handler is cleared early so that no new sheet is requested on the way.
void HostWindow::shutdown(std::function<void()> done) {
    ASSERT_APP_THREAD(AppThread::Main);
    if (shuttingDown_) {
        // Under way already (the window was closed): done runs after it, as the settings
        // thread takes its tasks in order.
        onSettings([] {}, std::move(done));
        return;
    }
    shuttingDown_ = true;
    hide();
    tavlo_set_update_properties_handler(nullptr, nullptr);
    player_->stop();
    for (const Source& source : sources_)
        player_->removeTrack(source.source);
    output_.reset(); // the audio thread is gone after this
    // The tracks are removed and rendering has ended, so this last call can pick up what
    // updateTransport has not reclaimed yet.
    player_->reclaim();
    healthView_->logTotals();
    sheetView_->clear();
    meterTimer_->stop();
    // The steps let go of what they hold before the rest goes (the settings thread keeps the
    // order).
    history_->clear();
    destroyAll(std::move(done));
}

// Finds the filter by the exact window title: filter "VST3 1" with effect "Echo" has the editor
// "VST3 1: VST3 Plugin - Echo". The result points into the filter list, so use it before that list
// changes.
HostWindow::Filter* HostWindow::filterOfEditor(const QWidget* window) {
    const std::string title = window->windowTitle().toStdString();
    const std::string marker = ": VST3 Plugin - ";
    for (Source& source : sources_)
        for (Filter& filter : source.filters)
            if (title == tavlo_source_get_name(filter.filter) + marker + filter.effectName)
                return &filter;
    return nullptr;
}

// Only watches: every path returns false, so the events go on to their widgets. The type is tested
// first because all events of the main thread's objects pass through here.
bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Hide)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow() || widget == this || shuttingDown_)
        return false;
    Filter* filter = filterOfEditor(widget);
    if (!filter)
        return false;
    // A window being shown goes back to its remembered place; otherwise the current place is
    // stored, as long as the window is visible.
    if (type == QEvent::Show && filter->editorPosition)
        widget->move(*filter->editorPosition);
    else if (widget->isVisible())
        filter->editorPosition = widget->pos();
    return false;
}

// The undo stack decides, so undoing back to the clean step makes the scene unmodified again.
bool HostWindow::modified() const {
    return !history_->isClean();
}

void HostWindow::updateTitle() {
    // Qt draws "[*]" as "*" while the window is modified, and as nothing otherwise.
    setWindowTitle(QString::fromStdString("Tavlo - " + sceneName_) + "[*]");
    setWindowModified(modified());
}

// The approval makes closeEvent skip the question about unsaved changes; a termination signal and
// the handled question both come through here.
void HostWindow::closeWithoutAsking() {
    closeApproved_ = true;
    close();
}

void HostWindow::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    // The shutdown finishes later, through the settings thread, so this close is refused and the
    // window object stays. shutdown hides it meanwhile, and further closes do nothing until
    // closed_ is set.
    event->ignore();
    if (shuttingDown_)
        return;
    if (!closeApproved_ && modified()) {
        whenUnsavedHandled([this] { closeWithoutAsking(); });
        return;
    }
    shutdown([this] {
        closed_ = true;
        // Called last: in runWindow this handler wakes the command thread, which then has the
        // window deleted.
        if (onClosed_)
            onClosed_();
    });
}

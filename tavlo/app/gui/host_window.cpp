#include "gui/host_window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <tavlo/base.h>
#include <tavlo/properties.h>
#include <tavlo/source.h>

#include "app_thread.h"
#include "command_error.h"
#include "file_source.h"
#include "format_conversion.h"
#include "gui/audio_output.h"
#include "gui/property_sheet_view.h"
#include "gui/scene_layout.h"
#include "settings_worker.h"
#include "wav_file.h"

namespace {
constexpr int meterIntervalMs = 50;
constexpr int scanPollIntervalMs = 500;
constexpr const char* vst3FilterTypeId = "vst3_filter";
// Meter scale: -60 dBFS to 0 dBFS, falling by about 20 dB a second.
constexpr double meterFloorDb = -60.0;
constexpr double meterFallDbPerTick = 1.0;

QString timeText(size_t frames, uint32_t rate) {
    const double seconds = rate ? double(frames) / rate : 0.0;
    const int minutes = int(seconds / 60);
    return QString::asprintf("%d:%04.1f", minutes, seconds - minutes * 60);
}

// Settings thread: a copy of the filter's settings for the property sheet, which the main
// thread may then read and write without sharing the filter's own object.
DataRef copySettings(tavlo_source_t* filter) {
    DataRef own(tavlo_source_get_settings(filter));
    DataRef copy = DataRef::created();
    if (own)
        tavlo_data_apply(copy.get(), own.get());
    return copy;
}

// Settings thread: the file source's audio in the output format, or null with a reason.
std::shared_ptr<const PlanarAudio> decodeForOutput(const std::string& path, uint32_t rate,
                                                   tavlo_speaker_layout speakers,
                                                   std::string& error) {
    PlanarAudio decoded;
    if (!readAudioFile(path, decoded, error))
        return nullptr;
    auto converted = std::make_shared<PlanarAudio>();
    if (!convertToOutputFormat(decoded, rate, speakers, *converted, error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return converted;
}
} // namespace

HostWindow::HostWindow(SettingsWorker& settings, const HostWindowOptions& options)
    : settings_(settings), options_(options) {
    ASSERT_APP_THREAD(AppThread::Main);
    const uint32_t channels = tavlo_speaker_layout_channels(options.speakers);
    player_ = std::make_unique<LivePlayer>(options.sampleRate, channels);
    buildWidgets();
    setWindowTitle("Tavlo - Untitled");
    openEditorPending_ = options.openEditor;

    AudioOutputRequest request;
    request.sampleRate = options.sampleRate;
    request.channels = channels;
    request.periodFrames = options.sampleRate / 100;
    request.silent = options.silentOutput;
    LivePlayer* player = player_.get();
    output_ = openAudioOutput(
        request, [player](float* out, uint32_t frames) { player->render(out, frames); });
    tavlo_log(TAVLO_LOG_INFO, "tavlo gui: %s", output_->description().c_str());
    tavlo_set_update_properties_handler(&HostWindow::propertiesUpdateRequested, this);
    startProbe();
    updateStatus();
}

HostWindow::~HostWindow() {
    tavlo_set_update_properties_handler(nullptr, nullptr);
    output_.reset();
}

void HostWindow::buildWidgets() {
    auto* central = new QWidget;
    auto* outer = new QVBoxLayout(central);
    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->setObjectName("mainSplitter");

    // Sources with their meters.
    auto* sourcesPane = new QWidget;
    auto* sourcesLayout = new QVBoxLayout(sourcesPane);
    sourcesLayout->addWidget(new QLabel("<b>Sources</b>"));
    sourceList_ = new QTreeWidget;
    sourceList_->setObjectName("sources");
    sourceList_->setColumnCount(2);
    sourceList_->setHeaderLabels({"Source", "Level"});
    sourceList_->setRootIsDecorated(false);
    sourceList_->header()->setStretchLastSection(true);
    sourcesLayout->addWidget(sourceList_);
    auto* sourceButtons = new QHBoxLayout;
    auto* addSource = new QPushButton("Add file...");
    addSource->setObjectName("addSource");
    auto* removeSourceButton = new QPushButton("Remove");
    removeSourceButton->setObjectName("removeSource");
    sourceButtons->addWidget(addSource);
    sourceButtons->addWidget(removeSourceButton);
    sourcesLayout->addLayout(sourceButtons);

    // The selected source's chain.
    auto* chainPane = new QWidget;
    auto* chainLayout = new QVBoxLayout(chainPane);
    chainLayout->addWidget(new QLabel("<b>Filters</b> (checked: in the chain)"));
    chainList_ = new QListWidget;
    chainList_->setObjectName("filters");
    chainLayout->addWidget(chainList_);
    auto* chainButtons = new QHBoxLayout;
    auto* addFilterButton = new QPushButton("Add VST3");
    addFilterButton->setObjectName("addFilter");
    auto* removeFilterButton = new QPushButton("Remove");
    removeFilterButton->setObjectName("removeFilter");
    auto* upButton = new QPushButton("Up");
    upButton->setObjectName("filterUp");
    auto* downButton = new QPushButton("Down");
    downButton->setObjectName("filterDown");
    for (QPushButton* button : {addFilterButton, removeFilterButton, upButton, downButton})
        chainButtons->addWidget(button);
    chainLayout->addLayout(chainButtons);

    // The selected filter's property sheet.
    auto* sheetPane = new QWidget;
    auto* sheetLayout = new QVBoxLayout(sheetPane);
    sheetLayout->addWidget(new QLabel("<b>Properties</b>"));
    sheetView_ = new PropertySheetView;
    sheetView_->setObjectName("propertySheet");
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(sheetView_);
    sheetLayout->addWidget(scroll);

    splitter_->addWidget(sourcesPane);
    splitter_->addWidget(chainPane);
    splitter_->addWidget(sheetPane);
    splitter_->setStretchFactor(2, 1);
    outer->addWidget(splitter_, 1);

    // Transport.
    auto* transport = new QHBoxLayout;
    playButton_ = new QPushButton("Play");
    playButton_->setObjectName("play");
    pauseButton_ = new QPushButton("Pause");
    pauseButton_->setObjectName("pause");
    stopButton_ = new QPushButton("Stop");
    stopButton_->setObjectName("stop");
    loopBox_ = new QCheckBox("Loop");
    loopBox_->setObjectName("loop");
    positionSlider_ = new QSlider(Qt::Horizontal);
    positionSlider_->setObjectName("position");
    positionLabel_ = new QLabel("0:00.0 / 0:00.0");
    positionLabel_->setObjectName("positionLabel");
    for (QWidget* widget : {static_cast<QWidget*>(playButton_), static_cast<QWidget*>(pauseButton_),
                            static_cast<QWidget*>(stopButton_), static_cast<QWidget*>(loopBox_)})
        transport->addWidget(widget);
    transport->addWidget(positionSlider_, 1);
    transport->addWidget(positionLabel_);
    outer->addLayout(transport);
    setCentralWidget(central);

    scanLabel_ = new QLabel;
    scanLabel_->setObjectName("scanStatus");
    audioLabel_ = new QLabel;
    audioLabel_->setObjectName("audioStatus");
    statusBar()->addWidget(scanLabel_, 1);
    statusBar()->addPermanentWidget(audioLabel_);

    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Open scene...", this, [this] {
        QString path = QFileDialog::getOpenFileName(this, "Open scene", {}, "Scenes (*.json)");
        if (!path.isEmpty())
            openSceneFile(path.toStdString());
    });
    file->addAction("&Save scene...", this, [this] {
        QString path = QFileDialog::getSaveFileName(this, "Save scene", {}, "Scenes (*.json)");
        if (!path.isEmpty())
            saveSceneFile(path.toStdString());
    });
    file->addAction("&Add audio file...", this, [this] {
        QStringList paths = QFileDialog::getOpenFileNames(this, "Add audio files");
        std::vector<std::string> list;
        for (const QString& path : paths)
            list.push_back(path.toStdString());
        addFileSources(list);
    });
    file->addSeparator();
    file->addAction("&Quit", this, [this] { close(); });

    connect(addSource, &QPushButton::clicked, this, [this] {
        QStringList paths = QFileDialog::getOpenFileNames(this, "Add audio files");
        std::vector<std::string> list;
        for (const QString& path : paths)
            list.push_back(path.toStdString());
        addFileSources(list);
    });
    connect(removeSourceButton, &QPushButton::clicked, this,
            [this] { removeSource(selectedSource_); });
    connect(sourceList_, &QTreeWidget::currentItemChanged, this, [this] {
        if (!refreshing_)
            selectSource(sourceList_->indexOfTopLevelItem(sourceList_->currentItem()));
    });
    connect(chainList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!refreshing_)
            selectFilter(row);
    });
    connect(chainList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!refreshing_)
            setFilterEnabled(chainList_->row(item), item->checkState() == Qt::Checked);
    });
    connect(addFilterButton, &QPushButton::clicked, this, [this] { addFilter(); });
    connect(removeFilterButton, &QPushButton::clicked, this, [this] { removeSelectedFilter(); });
    connect(upButton, &QPushButton::clicked, this, [this] { moveSelectedFilter(-1); });
    connect(downButton, &QPushButton::clicked, this, [this] { moveSelectedFilter(+1); });

    connect(playButton_, &QPushButton::clicked, this, [this] { player_->play(); });
    connect(pauseButton_, &QPushButton::clicked, this, [this] { player_->pause(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { player_->stop(); });
    connect(loopBox_, &QCheckBox::toggled, this, [this](bool on) { player_->setLoop(on); });
    connect(positionSlider_, &QSlider::sliderMoved, this,
            [this](int value) { player_->seek(size_t(value) * player_->sampleRate() / 100); });

    sheetView_->setChangeHandler([this](tavlo_source_t* filter, DataRef changes) {
        applyChange(filter, std::move(changes));
    });
    sheetView_->setDrawnHandler([this] { sheetDrawn(); });

    meterTimer_ = new QTimer(this);
    connect(meterTimer_, &QTimer::timeout, this, [this] { updateTransport(); });
    meterTimer_->start(meterIntervalMs);
    auto* scanTimer = new QTimer(this);
    connect(scanTimer, &QTimer::timeout, this, [this] { updateStatus(); });
    scanTimer->start(scanPollIntervalMs);
    resize(1100, 560);
}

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

void HostWindow::propertiesUpdateRequested(tavlo_source_t* source, void* param) {
    auto* self = static_cast<HostWindow*>(param);
    // Only compared, never dereferenced here: the source may be gone by the time this runs.
    QMetaObject::invokeMethod(
        self,
        [self, source] {
            if (self->shuttingDown_)
                return;
            if (source == self->probe_)
                self->updateStatus();
            if (source && source == self->sheetView_->filter())
                self->requestSheet(source);
        },
        Qt::QueuedConnection);
}

void HostWindow::startProbe() {
    if (!tavlo_find_source_info(vst3FilterTypeId))
        return;
    std::shared_ptr<tavlo_source_t*> slot = probeSlot_;
    onSettings([slot] { *slot = tavlo_source_create(vst3FilterTypeId, "scan probe", nullptr); },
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
    if (!tavlo_find_source_info(vst3FilterTypeId)) {
        scanLabel_->setText("VST3 effects unavailable: no module registers vst3_filter");
        return;
    }
    if (!probe_) {
        scanLabel_->setText("VST3 scan: starting");
        return;
    }
    tavlo_properties_t* sheet = tavlo_source_properties(probe_);
    tavlo_property_t* list = tavlo_properties_get(sheet, "vst3_plugin");
    if (!list) {
        scanLabel_->setText("VST3 scan: no effect list");
    } else if (!tavlo_property_enabled(list)) {
        scanWasDone_ = false;
        scanLabel_->setText("VST3 scan: scanning for effects...");
    } else {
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
    if (!positionSlider_->isSliderDown()) {
        positionSlider_->setRange(0, int(length * 100 / std::max<uint32_t>(rate, 1)));
        positionSlider_->setValue(int(position * 100 / std::max<uint32_t>(rate, 1)));
    }
    const TransportState state = player_->state();
    playButton_->setEnabled(state != TransportState::Playing);
    pauseButton_->setEnabled(state == TransportState::Playing);
    for (int i = 0; i < sourceList_->topLevelItemCount() && i < int(sources_.size()); ++i) {
        auto* bar =
            qobject_cast<QProgressBar*>(sourceList_->itemWidget(sourceList_->topLevelItem(i), 1));
        if (!bar)
            continue;
        const float peak = player_->takePeak(sources_[size_t(i)].source);
        double db = peak > 0.0f ? 20.0 * std::log10(double(peak)) : meterFloorDb;
        db = std::max(db, double(bar->value()) / 10.0 + meterFloorDb - meterFallDbPerTick);
        db = std::clamp(db, meterFloorDb, 0.0);
        bar->setValue(int((db - meterFloorDb) * 10.0));
        bar->setFormat(peak > 0.0f ? QString::asprintf("%.1f dB", 20.0 * std::log10(double(peak)))
                                   : QString());
    }
}

void HostWindow::refreshSources() {
    refreshing_ = true;
    sourceList_->clear();
    for (const Source& source : sources_) {
        auto* item = new QTreeWidgetItem(sourceList_);
        item->setText(0, QString::fromUtf8(tavlo_source_get_name(source.source)));
        if (!source.audio)
            item->setToolTip(0, "no audio (the file could not be read)");
        auto* bar = new QProgressBar;
        bar->setRange(0, int(-meterFloorDb * 10));
        bar->setValue(0);
        bar->setTextVisible(true);
        bar->setMaximumHeight(16);
        sourceList_->setItemWidget(item, 1, bar);
    }
    if (selectedSource_ >= int(sources_.size()))
        selectedSource_ = int(sources_.size()) - 1;
    if (selectedSource_ >= 0)
        sourceList_->setCurrentItem(sourceList_->topLevelItem(selectedSource_));
    refreshing_ = false;
    refreshChain();
}

void HostWindow::refreshChain() {
    refreshing_ = true;
    chainList_->clear();
    if (selectedSource_ >= 0 && selectedSource_ < int(sources_.size())) {
        for (const Filter& filter : sources_[size_t(selectedSource_)].filters) {
            QString label = QString::fromUtf8(tavlo_source_get_name(filter.filter));
            if (!filter.effectName.empty())
                label += QString::fromUtf8(" \u2014 ") + QString::fromStdString(filter.effectName);
            auto* item = new QListWidgetItem(label, chainList_);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(filter.enabled ? Qt::Checked : Qt::Unchecked);
        }
        if (selectedFilter_ >= 0)
            chainList_->setCurrentRow(selectedFilter_);
    }
    refreshing_ = false;
}

void HostWindow::selectSource(int index) {
    if (index < 0 || index >= int(sources_.size()))
        index = -1;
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

void HostWindow::requestSheet(tavlo_source_t* filter) {
    auto copy = std::make_shared<DataRef>();
    onSettings([filter, copy] { *copy = copySettings(filter); },
               [this, filter, copy] { showSettingsCopy(filter, *copy); });
}

void HostWindow::applyChange(tavlo_source_t* filter, DataRef changes) {
    auto copy = std::make_shared<DataRef>();
    onSettings(
        [filter, changes, copy] {
            tavlo_source_update(filter, changes.get());
            *copy = copySettings(filter);
        },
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
    std::string effect = tavlo_data_get_string(copy.get(), "vst3_name");
    tavlo_property_t* list = tavlo_properties_get(sheetView_->sheet(), "vst3_plugin");
    const std::string chosen = tavlo_data_get_string(copy.get(), "vst3_plugin");
    for (size_t i = 0; list && !chosen.empty() && i < tavlo_property_list_item_count(list); ++i)
        if (chosen == tavlo_property_list_item_string(list, i))
            effect = tavlo_property_list_item_name(list, i);
    if (effect != shown.effectName) {
        shown.effectName = effect;
        refreshChain();
    }
}

void HostWindow::sheetDrawn() {
    updateStatus();
    if (!openEditorPending_ || !sheetView_->sheet())
        return;
    tavlo_property_t* button = tavlo_properties_get(sheetView_->sheet(), "vst3_open_gui");
    if (button && tavlo_property_visible(button) && tavlo_property_enabled(button)) {
        openEditorPending_ = false;
        // Pressed after this draw has finished, as a click would be.
        QTimer::singleShot(0, this, [this] {
            tavlo_source_t* filter = sheetView_->filter();
            if (filter && sheetView_->pressButton("vst3_open_gui"))
                tavlo_log(TAVLO_LOG_INFO, "tavlo gui: opened the editor of '%s'",
                          tavlo_source_get_name(filter));
        });
    }
}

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

void HostWindow::addFileSources(const std::vector<std::string>& paths) {
    if (paths.empty() || shuttingDown_)
        return;
    std::set<std::string> taken;
    for (const Source& source : sources_)
        taken.insert(tavlo_source_get_name(source.source));
    SceneDescription description;
    for (const std::string& path : paths) {
        std::string base = std::filesystem::path(path).stem().string();
        if (base.empty())
            base = "Audio";
        std::string name = base;
        for (int n = 2; taken.count(name); ++n)
            name = base + " " + std::to_string(n);
        taken.insert(name);
        SourceDescription source;
        source.typeId = fileSourceTypeId;
        source.name = name;
        source.settings = DataRef::created();
        tavlo_data_set_string(source.settings.get(), fileSourcePathKey, path.c_str());
        description.sources.push_back(std::move(source));
    }
    loadScene(description, DataRef(), std::string());
}

void HostWindow::loadScene(const SceneDescription& description, DataRef extras, std::string name) {
    // An empty name adds the sources to the scene; a name replaces the scene.
    const bool replace = !name.empty();
    if (shuttingDown_)
        return;
    if (replace) {
        sheetView_->clear();
        player_->stop();
        for (const Source& source : sources_)
            player_->removeTrack(source.source);
        std::vector<Source> old = std::move(sources_);
        sources_.clear();
        selectedSource_ = selectedFilter_ = -1;
        refreshSources();
        LiveScene doomed;
        for (const Source& source : old) {
            LiveSource live{source.source, {}};
            for (const Filter& filter : source.filters)
                live.filters.push_back(filter.filter);
            doomed.sources.push_back(live);
        }
        onSettings([doomed]() mutable { destroyScene(doomed); }, {});
        sceneName_ = name;
        setWindowTitle(QString::fromStdString("Tavlo - " + sceneName_));
    }
    struct Loaded {
        std::vector<Source> sources;
        std::vector<std::string> errors;
    };
    auto loaded = std::make_shared<Loaded>();
    const uint32_t rate = options_.sampleRate;
    const tavlo_speaker_layout speakers = options_.speakers;
    onSettings(
        [description, extras, loaded, rate, speakers] {
            LiveScene live;
            try {
                live = createScene(description);
            } catch (const std::exception& error) {
                loaded->errors.push_back(error.what());
                return;
            }
            const std::vector<std::vector<bool>> enabled = filterEnabledFlags(extras);
            for (size_t s = 0; s < live.sources.size(); ++s) {
                Source source;
                source.source = live.sources[s].source;
                if (description.sources[s].typeId == fileSourceTypeId) {
                    std::string error;
                    const char* path = tavlo_data_get_string(description.sources[s].settings.get(),
                                                             fileSourcePathKey);
                    source.audio = decodeForOutput(path, rate, speakers, error);
                    if (!source.audio)
                        loaded->errors.push_back(error);
                }
                for (size_t f = 0; f < live.sources[s].filters.size(); ++f) {
                    Filter filter{
                        live.sources[s].filters[f], true,
                        tavlo_data_get_string(description.sources[s].filters[f].settings.get(),
                                              "vst3_name")};
                    if (s < enabled.size() && f < enabled[s].size() && !enabled[s][f]) {
                        filter.enabled = false;
                        tavlo_source_filter_remove(source.source, filter.filter);
                    }
                    source.filters.push_back(filter);
                }
                loaded->sources.push_back(std::move(source));
            }
        },
        [this, loaded, extras, replace] {
            for (const std::string& error : loaded->errors) {
                tavlo_log(TAVLO_LOG_WARNING, "tavlo gui: %s", error.c_str());
                statusBar()->showMessage(QString::fromStdString(error), 10000);
            }
            if (shuttingDown_) {
                // Arrived after the shutdown began: give the sources straight back.
                LiveScene late;
                for (const Source& source : loaded->sources) {
                    LiveSource live{source.source, {}};
                    for (const Filter& filter : source.filters)
                        live.filters.push_back(filter.filter);
                    late.sources.push_back(live);
                }
                settings_.post([late]() mutable { destroyScene(late); });
                return;
            }
            const bool wasEmpty = sources_.empty();
            for (Source& source : loaded->sources) {
                player_->addTrack(source.source, source.audio);
                sources_.push_back(std::move(source));
            }
            if (replace && extras)
                restoreWindowLayout(extras, this, splitter_);
            refreshSources();
            if ((wasEmpty || replace) && !sources_.empty())
                selectSource(0);
        });
}

bool HostWindow::openSceneFile(const std::string& path) {
    try {
        SceneDescription description = readSceneFile(path);
        DataRef extras(tavlo_data_create_from_json_file(path.c_str()));
        std::string name = std::filesystem::path(path).stem().string();
        loadScene(description, extras, name.empty() ? path : name);
        return true;
    } catch (const std::exception& error) {
        statusBar()->showMessage(QString::fromUtf8(error.what()), 10000);
        tavlo_log(TAVLO_LOG_WARNING, "tavlo gui: %s", error.what());
        return false;
    }
}

void HostWindow::saveSceneFile(const std::string& path, std::function<void(bool)> done) {
    LiveScene live;
    std::vector<std::vector<bool>> enabled;
    for (const Source& source : sources_) {
        LiveSource entry{source.source, {}};
        enabled.emplace_back();
        for (const Filter& filter : source.filters) {
            entry.filters.push_back(filter.filter);
            enabled.back().push_back(filter.enabled);
        }
        live.sources.push_back(entry);
    }
    auto saved = std::make_shared<DataRef>();
    onSettings([live, saved] { *saved = saveScene(live); },
               [this, path, saved, enabled, done] {
                   markDisabledFilters(*saved, enabled);
                   storeWindowLayout(*saved, this, splitter_);
                   bool ok = true;
                   try {
                       writeSceneFile(path, *saved);
                       sceneName_ = std::filesystem::path(path).stem().string();
                       setWindowTitle(QString::fromStdString("Tavlo - " + sceneName_));
                       statusBar()->showMessage(QString::fromStdString("Saved " + path), 5000);
                   } catch (const std::exception& error) {
                       ok = false;
                       statusBar()->showMessage(QString::fromUtf8(error.what()), 10000);
                       tavlo_log(TAVLO_LOG_WARNING, "tavlo gui: %s", error.what());
                   }
                   if (done)
                       done(ok);
               });
}

void HostWindow::removeSource(int index) {
    if (index < 0 || index >= int(sources_.size()) || shuttingDown_)
        return;
    if (index == selectedSource_)
        sheetView_->clear();
    Source source = sources_[size_t(index)];
    player_->removeTrack(source.source);
    sources_.erase(sources_.begin() + index);
    if (selectedSource_ >= int(sources_.size()))
        selectedSource_ = int(sources_.size()) - 1;
    selectedFilter_ = -1;
    LiveScene doomed;
    LiveSource live{source.source, {}};
    for (const Filter& filter : source.filters)
        live.filters.push_back(filter.filter);
    doomed.sources.push_back(live);
    onSettings([doomed]() mutable { destroyScene(doomed); }, {});
    refreshSources();
    const int select = selectedSource_;
    selectedSource_ = -2; // force the selection to run again
    selectSource(select);
}

void HostWindow::addFilter(const std::string& typeId) {
    if (selectedSource_ < 0 || shuttingDown_)
        return;
    tavlo_source_t* parent = sources_[size_t(selectedSource_)].source;
    const std::string name = uniqueFilterName(sources_[size_t(selectedSource_)]);
    auto created = std::make_shared<tavlo_source_t*>(nullptr);
    onSettings(
        [parent, typeId, name, created] {
            *created = tavlo_source_create(typeId.c_str(), name.c_str(), nullptr);
            if (*created)
                tavlo_source_filter_add(parent, *created);
        },
        [this, parent, created, typeId] {
            if (!*created) {
                statusBar()->showMessage(
                    QString::fromStdString("cannot create a filter of type " + typeId), 10000);
                return;
            }
            for (size_t s = 0; s < sources_.size(); ++s) {
                if (sources_[s].source != parent)
                    continue;
                sources_[s].filters.push_back({*created, true});
                if (int(s) == selectedSource_) {
                    refreshChain();
                    selectFilter(int(sources_[s].filters.size()) - 1);
                }
                return;
            }
            // The source went away meanwhile.
            tavlo_source_t* orphan = *created;
            settings_.post([parent, orphan] {
                tavlo_source_filter_remove(parent, orphan);
                tavlo_source_release(orphan);
            });
        });
}

void HostWindow::removeSelectedFilter() {
    if (selectedSource_ < 0 || selectedFilter_ < 0 || shuttingDown_)
        return;
    Source& source = sources_[size_t(selectedSource_)];
    Filter filter = source.filters[size_t(selectedFilter_)];
    sheetView_->clear();
    source.filters.erase(source.filters.begin() + selectedFilter_);
    tavlo_source_t* parent = source.source;
    // Out of the chain first, so destroy never runs while the chain may call it; destroying
    // the effect also hides and deletes its editor.
    onSettings(
        [parent, filter] {
            tavlo_source_filter_remove(parent, filter.filter);
            tavlo_source_release(filter.filter);
        },
        {});
    const int next = std::min(selectedFilter_, int(source.filters.size()) - 1);
    refreshChain();
    selectFilter(next);
}

void HostWindow::moveSelectedFilter(int step) {
    if (selectedSource_ < 0 || selectedFilter_ < 0 || shuttingDown_)
        return;
    std::vector<Filter>& filters = sources_[size_t(selectedSource_)].filters;
    const int target = selectedFilter_ + step;
    if (target < 0 || target >= int(filters.size()))
        return;
    std::swap(filters[size_t(selectedFilter_)], filters[size_t(target)]);
    selectedFilter_ = target;
    refreshChain();
    applyChain(selectedSource_);
}

void HostWindow::setFilterEnabled(int index, bool enabled) {
    if (selectedSource_ < 0 || shuttingDown_)
        return;
    std::vector<Filter>& filters = sources_[size_t(selectedSource_)].filters;
    if (index < 0 || index >= int(filters.size()) || filters[size_t(index)].enabled == enabled)
        return;
    filters[size_t(index)].enabled = enabled;
    applyChain(selectedSource_);
}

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

void HostWindow::destroyAll(std::function<void()> done) {
    LiveScene doomed;
    for (const Source& source : sources_) {
        LiveSource live{source.source, {}};
        for (const Filter& filter : source.filters)
            live.filters.push_back(filter.filter);
        doomed.sources.push_back(live);
    }
    sources_.clear();
    probe_ = nullptr;
    std::shared_ptr<tavlo_source_t*> slot = probeSlot_;
    onSettings(
        [doomed, slot]() mutable {
            destroyScene(doomed);
            if (tavlo_source_t* probe = std::exchange(*slot, nullptr))
                tavlo_source_release(probe);
        },
        std::move(done));
}

void HostWindow::shutdown(std::function<void()> done) {
    ASSERT_APP_THREAD(AppThread::Main);
    if (shuttingDown_)
        return;
    shuttingDown_ = true;
    hide();
    tavlo_set_update_properties_handler(nullptr, nullptr);
    player_->stop();
    for (const Source& source : sources_)
        player_->removeTrack(source.source);
    output_.reset(); // the audio thread is gone after this
    sheetView_->clear();
    meterTimer_->stop();
    destroyAll(std::move(done));
}

void HostWindow::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    event->ignore();
    shutdown([this] {
        closed_ = true;
        if (onClosed_)
            onClosed_();
    });
}

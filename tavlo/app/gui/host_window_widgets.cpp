// HostWindow: the widgets, the menu and the timers, and what their signals do.
#include "gui/host_window.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/property_sheet_view.h"

namespace {
constexpr int scanPollIntervalMs = 500;
} // namespace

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
    addAudioHealthView();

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
    file->addAction("&Add audio file...", this, [this] { chooseFilesToAdd(); });
    file->addSeparator();
    file->addAction("&Quit", this, [this] { close(); });

    connect(addSource, &QPushButton::clicked, this, [this] { chooseFilesToAdd(); });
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

    connect(playButton_, &QPushButton::clicked, this, [this] {
        player_->play();
        meterTimer_->setInterval(meterIntervalMs);
    });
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

void HostWindow::chooseFilesToAdd() {
    QStringList paths = QFileDialog::getOpenFileNames(this, "Add audio files");
    std::vector<std::string> list;
    for (const QString& path : paths)
        list.push_back(path.toStdString());
    addFileSources(list);
}

// HostWindow: the widgets, the menu and the timers, and what their signals do.
#include "gui/host_window.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/effect_picker.h"
#include "gui/property_sheet_view.h"
#include "speaker_layout_names.h"
#include "vst3_filter_keys.h"

namespace {
// Builds the window's three panes, transport row, status bar, menus and timers, and turns their
// signals into calls on the window and the player. Signals from the lists are ignored while
// refreshing_ is set, so changes made to them during that time are not taken for the user's. Three
// timers poll for what no signal here reports: transport and meters, status and latency, and
// parameter edits. Menus and buttons share the same methods, most of which work by index into the
// selected source's filters. Opening an effect's editor goes through the property sheet and may
// have to wait until that is drawn.
constexpr int scanPollIntervalMs = 500;
// How often the effects' parameters are read for edits made in their own editors: an edit
// counts as one step once the values held still for one read.
constexpr int parameterPollIntervalMs = 300;

// One local file among the URLs is enough, and neither extension nor content is looked at. A file
// that can't be read as audio is reported later, when loadScene opens it.
bool isAudioFileDrop(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return true;
    return false;
}
} // namespace

// Creates the widgets first and connects them at the end, so filling them in here triggers none of
// the handlers. The undo history must exist before this runs, because buildMenus takes its actions
// from it.
void HostWindow::buildWidgets() {
    // The panes start without a parent. Adding them to a layout or the splitter, and the central
    // widget to the window, gives them an owner that deletes them.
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
    sourceList_->setContextMenuPolicy(Qt::CustomContextMenu);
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
    // Rows can be dragged only within this list, so a drop reorders the chain and can't bring in
    // items from elsewhere.
    chainList_->setDragDropMode(QAbstractItemView::InternalMove);
    chainList_->setDefaultDropAction(Qt::MoveAction);
    chainList_->setContextMenuPolicy(Qt::CustomContextMenu);
    latencyLabel_ = new QLabel;
    latencyLabel_->setObjectName("chainLatency");
    chainLayout->addWidget(latencyLabel_);
    auto* addFilterButton = new QPushButton("Add VST3...");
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
    // Without this the sheet would keep its own size instead of following the width of the scroll
    // area.
    scroll->setWidgetResizable(true);
    scroll->setWidget(sheetView_);
    sheetLayout->addWidget(scroll);

    splitter_->addWidget(sourcesPane);
    splitter_->addWidget(chainPane);
    splitter_->addWidget(sheetPane);
    // Index 2 is the property sheet's pane. It alone gets a stretch factor, so it takes the extra
    // width when the window grows.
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
    // The casts give the braced list a single element type. With four different pointer types the
    // loop wouldn't compile.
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
    // Has to come after the filter list is in its layout, since it looks that layout up through
    // the list's parent. The heading is item 0 and the list item 1, so the load label goes in at
    // 2, above the latency label.
    addAudioHealthView();

    buildMenus();
    setAcceptDrops(true); // audio files dropped on the window become sources

    connect(addSource, &QPushButton::clicked, this, [this] { chooseFilesToAdd(); });
    connect(removeSourceButton, &QPushButton::clicked, this,
            [this] { removeSource(selectedSource_); });
    // With no current item the index is -1, which selects nothing.
    connect(sourceList_, &QTreeWidget::currentItemChanged, this, [this] {
        if (!refreshing_)
            selectSource(sourceList_->indexOfTopLevelItem(sourceList_->currentItem()));
    });
    connect(chainList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!refreshing_)
            selectFilter(row);
    });
    // This signal fires for a change to an item's text as well as its check box, so the handler
    // passes on the current check state, whatever changed.
    connect(chainList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!refreshing_)
            setFilterEnabled(chainList_->row(item), item->checkState() == Qt::Checked);
    });
    connect(addFilterButton, &QPushButton::clicked, this, [this] { chooseEffectToAdd(); });
    connect(chainList_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { openFilterEditor(chainList_->row(item)); });
    connect(chainList_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showFilterMenu(at); });
    connect(sourceList_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showSourceMenu(at); });
    // A drag within the list has moved the row already: the window makes it one step and
    // draws the list again from the chain, after the drop has finished.
    connect(chainList_->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                if (refreshing_)
                    return;
                // Qt gives the destination as the row to insert before, counted while the dragged
                // row is still in place. Dragging row 0 below row 2 reports 3, which is index 2
                // once the row is taken out. Dragging row 3 to the top reports 0 and needs no
                // correction.
                const int to = row > start ? row - 1 : row;
                QTimer::singleShot(0, this, [this, start, to] { moveFilter(start, to); });
            });
    connect(removeFilterButton, &QPushButton::clicked, this, [this] { removeSelectedFilter(); });
    connect(upButton, &QPushButton::clicked, this, [this] { moveSelectedFilter(-1); });
    connect(downButton, &QPushButton::clicked, this, [this] { moveSelectedFilter(+1); });

    // Setting the interval again brings the meters back to their normal rate as playback starts,
    // whatever the timer was set to.
    connect(playButton_, &QPushButton::clicked, this, [this] {
        player_->play();
        meterTimer_->setInterval(meterIntervalMs);
    });
    connect(pauseButton_, &QPushButton::clicked, this, [this] { player_->pause(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { player_->stop(); });
    connect(loopBox_, &QCheckBox::toggled, this, [this](bool on) { player_->setLoop(on); });
    // Only dragging by the user sends sliderMoved, so moving the slider from code doesn't seek.
    // The slider counts hundredths of a second: 250 at 48000 Hz is frame 120000. The cast comes
    // before the multiplication because at that rate a 32-bit int would overflow after about 447
    // seconds.
    connect(positionSlider_, &QSlider::sliderMoved, this,
            [this](int value) { player_->seek(size_t(value) * player_->sampleRate() / 100); });

    sheetView_->setChangeHandler([this](tavlo_source_t* filter, DataRef changes) {
        applyChange(filter, std::move(changes));
    });
    // openFilterEditor relies on this: an editor request for a filter whose sheet isn't shown yet
    // is carried out when the sheet has been drawn.
    sheetView_->setDrawnHandler([this] { sheetDrawn(); });

    // The timers have the window as parent and are deleted with it.
    meterTimer_ = new QTimer(this);
    connect(meterTimer_, &QTimer::timeout, this, [this] { updateTransport(); });
    meterTimer_->start(meterIntervalMs);
    auto* scanTimer = new QTimer(this);
    connect(scanTimer, &QTimer::timeout, this, [this] {
        updateStatus();
        updateLatency();
    });
    scanTimer->start(scanPollIntervalMs);
    auto* parameterTimer = new QTimer(this);
    connect(parameterTimer, &QTimer::timeout, this, [this] { pollParameters(); });
    parameterTimer->start(parameterPollIntervalMs);
    resize(1100, 560);
}

// A cancelled dialog gives an empty list, for which addFileSources does nothing.
void HostWindow::chooseFilesToAdd() {
    QStringList paths = QFileDialog::getOpenFileNames(this, "Add audio files");
    std::vector<std::string> list;
    for (const QString& path : paths)
        list.push_back(path.toStdString());
    addFileSources(list);
}

// The undo and redo actions come from the history itself, which keeps their text and enabled state
// up to date. The other actions call the same methods as the buttons.
void HostWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&New scene", QKeySequence::New, this, [this] { newScene(); });
    file->addAction("&Open scene...", QKeySequence::Open, this, [this] { chooseSceneToOpen(); });
    file->addAction("&Save scene", QKeySequence::Save, this, [this] { saveScene(); });
    file->addAction("Save scene &as...", QKeySequence::SaveAs, this, [this] { saveSceneAs(); });
    file->addSeparator();
    file->addAction("&Add audio file...", this, [this] { chooseFilesToAdd(); });
    file->addSeparator();
    // Closing the window instead of ending the application sends Quit through the same close
    // handling as the window's own close button.
    file->addAction("&Quit", QKeySequence::Quit, this, [this] { close(); });

    QMenu* edit = menuBar()->addMenu("&Edit");
    QAction* undo = history_->createUndoAction(this, "&Undo");
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = history_->createRedoAction(this, "&Redo");
    // The platform's redo keys, with Ctrl+Shift+Z among them wherever they lack it (a key
    // given twice would be ambiguous and do nothing).
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence("Ctrl+Shift+Z")))
        redoKeys.append(QKeySequence("Ctrl+Shift+Z"));
    redo->setShortcuts(redoKeys);
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
    // The shortcut works throughout the window, so keyboard focus decides what goes: the selected
    // source if the source list has it, otherwise the selected filter.
    QAction* remove = edit->addAction("&Delete", this, [this] {
        if (sourceList_->hasFocus())
            removeSource(selectedSource_);
        else
            removeSelectedFilter();
    });
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WindowShortcut);
    // Follows the same focus rule as Delete, but with the focus elsewhere it does nothing unless a
    // filter is selected.
    QAction* rename = edit->addAction("Re&name...", this, [this] {
        if (sourceList_->hasFocus()) {
            bool ok = false;
            const QString name = QInputDialog::getText(
                this, "Rename source", "Name:", QLineEdit::Normal,
                sourceList_->currentItem() ? sourceList_->currentItem()->text(0) : QString(), &ok);
            // A cancelled dialog returns an empty text, so ok is what tells it from a real answer.
            // The same goes for the other name dialogs.
            if (ok)
                renameSource(selectedSource_, name.trimmed().toStdString());
        } else if (selectedFilter_ >= 0) {
            bool ok = false;
            const QString name = QInputDialog::getText(
                this, "Rename filter", "Name:", QLineEdit::Normal,
                QString::fromUtf8(tavlo_source_get_name(
                    sources_[size_t(selectedSource_)].filters[size_t(selectedFilter_)].filter)),
                &ok);
            if (ok)
                renameFilter(selectedFilter_, name.trimmed().toStdString());
        }
    });
    rename->setShortcut(Qt::Key_F2);
}

// Selects the clicked source before showing the menu, because adding an effect works on the
// selected source and not on an index. A click on empty space shows no menu.
void HostWindow::showSourceMenu(const QPoint& at) {
    QTreeWidgetItem* item = sourceList_->itemAt(at);
    if (!item)
        return;
    const int index = sourceList_->indexOfTopLevelItem(item);
    selectSource(index);
    QMenu menu(this);
    menu.addAction("Add VST3 effect...", this, [this] { chooseEffectToAdd(); });
    menu.addAction("Rename...", this, [this, index] {
        bool ok = false;
        const QString name = QInputDialog::getText(
            this, "Rename source", "Name:", QLineEdit::Normal,
            QString::fromUtf8(tavlo_source_get_name(sources_[size_t(index)].source)), &ok);
        if (ok)
            renameSource(index, name.trimmed().toStdString());
    });
    menu.addSeparator();
    menu.addAction("Remove", this, [this, index] { removeSource(index); });
    // The position comes in the coordinates of the viewport, not of the whole widget. Mapping it
    // through the tree itself would put the menu off by the height of the header.
    menu.exec(sourceList_->viewport()->mapToGlobal(at));
}

// Selects the clicked filter first, as Remove acts on the selection while the other actions carry
// the index.
void HostWindow::showFilterMenu(const QPoint& at) {
    QListWidgetItem* item = chainList_->itemAt(at);
    if (!item || selectedSource_ < 0)
        return;
    const int index = chainList_->row(item);
    selectFilter(index);
    // This reference serves only to set up the menu. The actions look the filter up again by
    // index, since a change to the vector could leave the reference dangling.
    const Filter& filter = sources_[size_t(selectedSource_)].filters[size_t(index)];
    const int count = int(sources_[size_t(selectedSource_)].filters.size());
    QMenu menu(this);
    menu.addAction("Open editor", this, [this, index] { openFilterEditor(index); });
    menu.addAction("Generic editor", this, [this, index] { openFilterEditor(index, true); });
    QAction* enabled = menu.addAction("In the chain");
    enabled->setCheckable(true);
    enabled->setChecked(filter.enabled);
    // Connected after the check mark is set, so that showing the current state doesn't count as a
    // change by the user.
    connect(enabled, &QAction::toggled, this,
            [this, index](bool on) { setFilterEnabled(index, on); });
    menu.addAction("Rename...", this, [this, index] {
        bool ok = false;
        const QString name = QInputDialog::getText(
            this, "Rename filter", "Name:", QLineEdit::Normal,
            QString::fromUtf8(tavlo_source_get_name(
                sources_[size_t(selectedSource_)].filters[size_t(index)].filter)),
            &ok);
        if (ok)
            renameFilter(index, name.trimmed().toStdString());
    });
    menu.addSeparator();
    // The ends of the chain have nowhere to go. With three filters, index 0 can't move up, and
    // index 2 can't move down because 2 + 1 is not below 3.
    menu.addAction("Move up", this, [this, index] { moveFilter(index, index - 1); })
        ->setEnabled(index > 0);
    menu.addAction("Move down", this, [this, index] { moveFilter(index, index + 1); })
        ->setEnabled(index + 1 < count);
    menu.addSeparator();
    menu.addAction("Load preset...", this, [this, index] {
        const QString path =
            QFileDialog::getOpenFileName(this, "Load preset", {}, "VST3 presets (*.vstpreset)");
        if (!path.isEmpty())
            loadPreset(index, path.toStdString());
    });
    // A dialog object is used here because the static save function has no way to set a default
    // suffix.
    menu.addAction("Save preset...", this, [this, index] {
        QFileDialog dialog(this, "Save preset", {}, "VST3 presets (*.vstpreset)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("vstpreset");
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            savePreset(index, dialog.selectedFiles().first().toStdString());
    });
    menu.addSeparator();
    menu.addAction("Remove", this, [this] { removeSelectedFilter(); });
    menu.exec(chainList_->viewport()->mapToGlobal(at));
}

// Notes in pendingEditor_ which editor is wanted and leaves the opening to sheetDrawn, which
// presses the matching button on the property sheet. An index outside the selected source's
// filters is ignored.
void HostWindow::openFilterEditor(int index, bool generic) {
    if (selectedSource_ < 0 || index < 0 ||
        index >= int(sources_[size_t(selectedSource_)].filters.size()))
        return;
    // Must be set before either call below, because sheetDrawn reads it and may run as soon as the
    // filter is selected.
    pendingEditor_ = generic ? PendingEditor::generic : PendingEditor::own;
    // Selecting the filter that is already shown can't be counted on to draw its sheet again, so
    // the handler is called directly in that case.
    if (index == selectedFilter_ && sheetView_->sheet())
        sheetDrawn(); // the sheet is there already: press its button now
    else
        selectFilter(index);
}

// Offers the effects listed by the probe's property sheet, with details added for the channel
// count of the current speaker layout. The picker doesn't block: it deletes itself when closed,
// and the filter is added from its handler.
void HostWindow::chooseEffectToAdd() {
    if (selectedSource_ < 0 || shuttingDown_)
        return;
    std::vector<EffectChoice> choices = sheetEffectChoices(probe_);
    addListedDetails(choices, int(tavlo_speaker_layout_channels(options_.speakers)));
    auto* picker = new EffectPicker(
        std::move(choices), QString::fromStdString(speakerLayoutName(options_.speakers)), this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setPickedHandler([this](const EffectChoice& choice) {
        // The class id tells the new filter which plugin to load. The name is stored beside it
        // under the key that loadScene reads when the scene is opened again.
        DataRef settings = DataRef::created();
        tavlo_data_set_string(settings.get(), vst3_filter_keys::kPlugin, choice.classId.c_str());
        tavlo_data_set_string(settings.get(), vst3_filter_keys::kName, choice.name.c_str());
        addFilter(vst3_filter_keys::kFilterType, settings);
    });
    picker->open();
}

// Qt delivers a drop only if the drag was accepted on entering, so this test decides whether
// dropEvent is reached at all.
void HostWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (isAudioFileDrop(event->mimeData()))
        event->acceptProposedAction();
}

// Takes the local files and skips the other URLs: two files and a web link dropped together give
// two sources. All paths go into one call, so their names are made unique against each other and
// they load together.
void HostWindow::dropEvent(QDropEvent* event) {
    if (!isAudioFileDrop(event->mimeData()))
        return;
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    addFileSources(paths);
}


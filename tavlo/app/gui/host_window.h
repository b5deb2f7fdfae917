#pragma once
// The main window of `tavlo gui`: the sources with their level meters, the selected source's
// filter chain, the selected filter's property sheet, the transport and a status bar with the
// plug-in scan and the audio output.
//
// Threads: the window lives on the main thread and never waits there for another thread.
// Everything that creates, changes, saves or destroys a source or filter is posted to the
// settings thread; its result comes back as a queued call onto this window. Playback runs on
// the audio output's thread (LivePlayer). The window holds one strong reference per source
// and filter, taken and dropped on the settings thread, so destroy always runs there.
//
// Every change the user makes is a step on the window's undo history (a QUndoStack whose clean
// state is the saved scene); a removed source or filter lives on in its step, out of playback
// and out of its chain, until the step falls off the history.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPoint>

#include <tavlo/audio.h>

#include "data_ref.h"
#include "gui/audio_health.h"
#include "gui/live_player.h"
#include "planar_audio.h"
#include "scene.h"
#include "vst3_filter_keys.h"

#include "gui/parameter_watch.h"

class AudioHealthView;
class AudioOutput;
class FileStream;
class PropertySheetView;
class QUndoStack;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QSplitter;
class QTimer;
class QTreeWidget;
class SettingsWorker;

// Settings thread: a copy of the filter's settings for the property sheet, which the main
// thread may then read and write without sharing the filter's own object.
DataRef copySettingsOf(tavlo_source_t* filter);

struct HostWindowOptions {
    uint32_t sampleRate = 48000;
    tavlo_speaker_layout speakers = TAVLO_SPEAKERS_STEREO;
    bool silentOutput = false; // play to the silent output even when a device is there
    bool openEditor = false;   // open the first filter's editor once its effect is loaded
    bool play = false;         // start playback as soon as the first sources are in
};

class HostWindow : public QMainWindow {
  public:
    // One filter of a chain; a disabled filter stays in the list but is out of the chain.
    struct Filter {
        tavlo_source_t* filter = nullptr; // strong reference
        uint64_t id = 0;                  // the window's own, stable across undo and redo
        bool enabled = true;
        std::string effectName; // the loaded effect's name ("vst3_name"), for the chain list
        std::optional<QPoint> editorPosition; // where its editor window was last
    };
    struct Source {
        tavlo_source_t* source = nullptr;   // strong reference
        uint64_t id = 0;                    // the window's own, stable across undo and redo
        std::shared_ptr<FileStream> stream; // a file source's audio; null: none
        std::vector<Filter> filters;        // chain order
    };

    // Main thread.
    HostWindow(SettingsWorker& settings, const HostWindowOptions& options);
    ~HostWindow() override;

    // Main thread: replaces the scene with description (asynchronously). extras is the scene
    // file's data (filters' "enabled" flags, the window's layout) or null.
    // Added sources (an empty name) are one undo step unless asStep is false (the command
    // line's files: the window starts with them, unmodified).
    void loadScene(const SceneDescription& description, DataRef extras, std::string name,
                   bool asStep = true);
    // Main thread: reads a scene file and loads it; false with a status message when it
    // cannot be read.
    bool openSceneFile(const std::string& path);
    // Main thread: saves the scene and the window's layout; done(ok) runs on the main thread.
    void saveSceneFile(const std::string& path, std::function<void(bool)> done = {});
    // Main thread: adds one file source per path.
    void addFileSources(const std::vector<std::string>& paths);
    void removeSource(int index);
    // Main thread: adds a vst3_filter to the selected source's chain and selects it; settings
    // (the effect chosen in the picker) or none.
    void addFilter(const std::string& typeId = vst3_filter_keys::kFilterType,
                   DataRef settings = DataRef());
    void removeSelectedFilter();
    void moveSelectedFilter(int step); // -1 up, +1 down
    void moveFilter(int from, int to); // in the selected source's chain
    void setFilterEnabled(int index, bool enabled);
    // Main thread: gives the selected source's filter, or the source, a new name.
    void renameFilter(int index, const std::string& name);
    void renameSource(int index, const std::string& name);
    // Main thread: gives the selected source's filter the states of a .vstpreset file (one
    // undo step), or writes its states as one; false with a status message when it fails.
    bool loadPreset(int index, const std::string& path);
    void savePreset(int index, const std::string& path, std::function<void(bool)> done = {});
    // Main thread: opens the effect picker for the selected source.
    void chooseEffectToAdd();
    // Main thread: presses the filter's "open editor" button (generic: its "open generic
    // interface" button, the module's window of parameter controls) once its sheet is drawn.
    void openFilterEditor(int index, bool generic = false);

    // Main thread: the undo history of every change the window makes; clean once saved.
    QUndoStack* history() const { return history_; }
    bool modified() const;
    // Main thread: runs proceed at once when nothing is unsaved; otherwise asks Save / Discard
    // / Cancel first (a window-modal box, "unsavedPrompt") and runs it after Save or Discard.
    void whenUnsavedHandled(std::function<void()> proceed);
    // Main thread: the file menu's commands.
    void newScene();
    void chooseSceneToOpen();
    void saveScene(std::function<void(bool)> done = {}); // to the scene's file, else asks
    void saveSceneAs(std::function<void(bool)> done = {});
    const std::string& scenePath() const { return scenePath_; }
    // Main thread: closes without asking (a termination signal).
    void closeWithoutAsking();

    void selectSource(int index);
    void selectFilter(int index);

    // Main thread: stops playback, drops the sheet, destroys every source and filter on the
    // settings thread; done runs on the main thread once they are gone. closeEvent runs it
    // too, and closes the window when it is over.
    void shutdown(std::function<void()> done);
    // Main thread: runs once the window is closed and every source is gone.
    void setClosedHandler(std::function<void()> handler) { onClosed_ = std::move(handler); }

    // For tests and scripts.
    PropertySheetView* sheetView() const { return sheetView_; }
    LivePlayer* player() const { return player_.get(); }
    const AudioHealth& audioHealth() const { return health_; }
    AudioHealthView* audioHealthView() const { return healthView_; }
    const std::vector<Source>& sources() const { return sources_; }
    int selectedSource() const { return selectedSource_; }
    int selectedFilter() const { return selectedFilter_; }
    QString scanStatus() const;
    QString audioStatus() const;
    // Settings-thread tasks posted and not yet come back.
    int pendingTasks() const { return pendingTasks_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The effects' editor windows as they show and move: each is put where its filter's editor
    // was last (in this session or the scene) and its place is kept.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Meter refresh while playing or while a meter still falls, and when all is still.
    static constexpr int meterIntervalMs = 50;
    static constexpr int idleMeterIntervalMs = 500;

    // The status-bar and filter-list load figures (AudioHealthView).
    void addAudioHealthView();
    void buildWidgets();
    void buildMenus();
    void showSourceMenu(const QPoint& at);
    void showFilterMenu(const QPoint& at);
    void updateTitle();
    void updateLatency();
    void pollParameters();
    // Main thread: where a source or filter of that id is now; -1 when it is gone.
    int sourceIndexOf(uint64_t sourceId) const;
    int filterIndexOf(int sourceIndex, uint64_t filterId) const;
    // The undoable steps' parts: each finds its objects by id.
    void insertFilter(uint64_t sourceId, int index, const Filter& filter);
    bool takeFilter(uint64_t sourceId, uint64_t filterId, Filter& taken, int& index);
    void insertSource(int index, const Source& source);
    bool takeSource(uint64_t sourceId, Source& taken, int& index);
    void reorderFilters(uint64_t sourceId, int from, int to);
    void enableFilter(uint64_t sourceId, uint64_t filterId, bool enabled);
    void renameObject(uint64_t sourceId, uint64_t filterId, const std::string& name);
    // Puts saved settings back on a filter; a snapshot of another effect replaces the filter
    // by one created from it, so that the effect comes back with its state.
    // recreate: also for the same effect (a snapshot whose state differs, as a preset's).
    void restoreFilter(uint64_t sourceId, uint64_t filterId, DataRef snapshot,
                       bool recreate = false);
    void applyParameters(uint64_t filterId, const std::vector<ParameterChange>& changes,
                         bool before);
    // Main thread (a step's drop): releases what a step held, on the settings thread.
    void releaseLater(const Filter& filter);
    void releaseLater(const Source& source);
    void selectFilterById(uint64_t sourceId, uint64_t filterId);
    // Main thread: the filter whose editor window this is (by the title the module gives it).
    Filter* filterOfEditor(const QWidget* window);
    void chooseFilesToAdd(); // a file dialog, then addFileSources
    // Posts work to the settings thread; then runs on this window's thread with its result.
    void onSettings(std::function<void()> work, std::function<void()> then);
    void refreshSources();
    void refreshChain();
    void requestSheet(tavlo_source_t* filter); // async: settings copy, then showSheet
    void showSettingsCopy(tavlo_source_t* filter, const DataRef& copy);
    void applyChange(tavlo_source_t* filter, DataRef changes);
    void applyChain(int sourceIndex);
    void sheetDrawn();
    void updateStatus();
    void updateTransport();
    void startProbe();
    void destroyAll(std::function<void()> done);
    // Any thread: the sources and filters as a live scene (no references taken), for the
    // scene code's save and destroy.
    static LiveScene liveSceneOf(const std::vector<Source>& sources);
    void applyExtras(const DataRef& extras);
    std::string uniqueFilterName(const Source& source) const;
    static void propertiesUpdateRequested(tavlo_source_t* source, void* self); // any thread

    SettingsWorker& settings_;
    const HostWindowOptions options_;
    AudioHealth health_; // written by the output's audio thread, which output_ stops first
    std::unique_ptr<LivePlayer> player_;
    std::unique_ptr<AudioOutput> output_;
    std::vector<Source> sources_;
    // A vst3_filter outside any chain: its sheet tells the scan state. The slot is written and
    // cleared on the settings thread; probe_ is the main thread's copy once it exists.
    std::shared_ptr<tavlo_source_t*> probeSlot_ = std::make_shared<tavlo_source_t*>(nullptr);
    tavlo_source_t* probe_ = nullptr;
    int selectedSource_ = -1;
    int selectedFilter_ = -1;
    int pendingTasks_ = 0;
    // The editor the selected filter's sheet is to open once its effect is loaded.
    enum class PendingEditor {
        none,    // nothing to open
        own,     // the effect's own editor (the module opens its generic window for an
                 // effect without one)
        generic, // the module's generic parameter window
    };
    PendingEditor pendingEditor_ = PendingEditor::none;
    bool playPending_ = false; // --play: starts once the first sources are in
    bool scanWasDone_ = false; // the last status read found the scan over
    bool shuttingDown_ = false;
    bool closed_ = false;
    std::string sceneName_ = "Untitled";
    std::string scenePath_; // empty until saved or opened
    QUndoStack* history_ = nullptr;
    ParameterWatch parameterWatch_;
    uint64_t nextId_ = 1;
    bool closeApproved_ = false; // the user answered the unsaved-changes box
    bool promptOpen_ = false;
    std::function<void()> onClosed_;

    QSplitter* splitter_ = nullptr;
    QTreeWidget* sourceList_ = nullptr;
    QListWidget* chainList_ = nullptr;
    PropertySheetView* sheetView_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QCheckBox* loopBox_ = nullptr;
    QSlider* positionSlider_ = nullptr;
    QLabel* positionLabel_ = nullptr;
    QLabel* scanLabel_ = nullptr;
    QLabel* audioLabel_ = nullptr;
    QLabel* latencyLabel_ = nullptr;
    QTimer* meterTimer_ = nullptr;
    AudioHealthView* healthView_ = nullptr;
    bool refreshing_ = false; // list widgets are being refilled: ignore their signals
};

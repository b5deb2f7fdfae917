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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include <tavlo/audio.h>

#include "data_ref.h"
#include "gui/audio_health.h"
#include "gui/live_player.h"
#include "planar_audio.h"
#include "scene.h"
#include "vst3_filter_keys.h"

class AudioHealthView;
class AudioOutput;
class FileStream;
class PropertySheetView;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QSplitter;
class QTimer;
class QTreeWidget;
class SettingsWorker;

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
        bool enabled = true;
        std::string effectName; // the loaded effect's name ("vst3_name"), for the chain list
    };
    struct Source {
        tavlo_source_t* source = nullptr;   // strong reference
        std::shared_ptr<FileStream> stream; // a file source's audio; null: none
        std::vector<Filter> filters;        // chain order
    };

    // Main thread.
    HostWindow(SettingsWorker& settings, const HostWindowOptions& options);
    ~HostWindow() override;

    // Main thread: replaces the scene with description (asynchronously). extras is the scene
    // file's data (filters' "enabled" flags, the window's layout) or null.
    void loadScene(const SceneDescription& description, DataRef extras, std::string name);
    // Main thread: reads a scene file and loads it; false with a status message when it
    // cannot be read.
    bool openSceneFile(const std::string& path);
    // Main thread: saves the scene and the window's layout; done(ok) runs on the main thread.
    void saveSceneFile(const std::string& path, std::function<void(bool)> done = {});
    // Main thread: adds one file source per path.
    void addFileSources(const std::vector<std::string>& paths);
    void removeSource(int index);
    // Main thread: adds a vst3_filter to the selected source's chain and selects it.
    void addFilter(const std::string& typeId = vst3_filter_keys::kFilterType);
    void removeSelectedFilter();
    void moveSelectedFilter(int step); // -1 up, +1 down
    void setFilterEnabled(int index, bool enabled);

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

  private:
    // Meter refresh while playing or while a meter still falls, and when all is still.
    static constexpr int meterIntervalMs = 50;
    static constexpr int idleMeterIntervalMs = 500;

    // The status-bar and filter-list load figures (AudioHealthView).
    void addAudioHealthView();
    void buildWidgets();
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
    bool openEditorPending_ = false;
    bool playPending_ = false; // --play: starts once the first sources are in
    bool scanWasDone_ = false; // the last status read found the scan over
    bool shuttingDown_ = false;
    bool closed_ = false;
    std::string sceneName_ = "Untitled";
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
    QTimer* meterTimer_ = nullptr;
    AudioHealthView* healthView_ = nullptr;
    bool refreshing_ = false; // list widgets are being refilled: ignore their signals
};

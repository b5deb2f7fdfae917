// HostWindow: adding file sources, opening and saving scenes, destroying them.
#include "gui/host_window.h"

#include <filesystem>
#include <set>

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QUndoStack>

#include <tavlo/base.h>
#include <tavlo/source.h>

#include "app_thread.h"
#include "file_source.h"
#include "gui/file_stream.h"
#include "gui/live_player.h"
#include "gui/property_sheet_view.h"
#include "gui/scene_layout.h"
#include "gui/window_command.h"
#include "settings_worker.h"
#include "vst3_filter_keys.h"

// Turns scene descriptions and files into live sources and back again. Opening, creating and
// adding files all end in loadScene, and every save ends in saveSceneFile. Both split their work
// in two through onSettings: the first function creates, reads or destroys sources without
// touching the window, and the second takes its result and updates sources_, the widgets and the
// undo history. A shared pointer carries the result from one to the other. Replacing a scene with
// unsaved changes first goes through whenUnsavedHandled, which runs the next step only once the
// user has saved or discarded.
LiveScene HostWindow::liveSceneOf(const std::vector<Source>& sources) {
    LiveScene scene;
    for (const Source& source : sources) {
        LiveSource live{source.source, {}};
        for (const Filter& filter : source.filters)
            live.filters.push_back(filter.filter);
        scene.sources.push_back(live);
    }
    return scene;
}

// Builds a description with one file source per path and hands it to loadScene. Names must differ
// from those in the scene and from each other, so each chosen name joins the taken set at once.
// With "drums" in the scene, two files called drums.wav become "drums 2" and "drums 3".
void HostWindow::addFileSources(const std::vector<std::string>& paths) {
    if (paths.empty() || shuttingDown_)
        return;
    std::set<std::string> taken;
    for (const Source& source : sources_)
        taken.insert(tavlo_source_get_name(source.source));
    SceneDescription description;
    for (const std::string& path : paths) {
        // Only the last extension goes: "take.one.wav" gives "take.one". A path that ends in a
        // separator has no stem and falls back to "Audio".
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

// Clears the old scene at once when replacing, then creates the new sources in the first
// onSettings function and adds them to the window in the second. The caller gets control back
// before the sources are in sources_, and failures show up only as messages in the status bar and
// the log.
void HostWindow::loadScene(const SceneDescription& description, DataRef extras, std::string name,
                           bool asStep) {
    // An empty name adds the sources to the scene; a name replaces the scene.
    const bool replace = !name.empty();
    if (shuttingDown_)
        return;
    if (replace) {
        // The sheet, the player and the selection let go of the old sources before their
        // destruction is handed over, so nothing in the window still points at a source that is
        // being destroyed.
        sheetView_->clear();
        player_->stop();
        for (const Source& source : sources_)
            player_->removeTrack(source.source);
        std::vector<Source> old = std::move(sources_);
        // A moved-from vector may hold anything, so it is emptied explicitly before refreshSources
        // reads it.
        sources_.clear();
        selectedSource_ = selectedFilter_ = -1;
        refreshSources();
        LiveScene doomed = liveSceneOf(old);
        onSettings([doomed]() mutable { destroyScene(doomed); }, {});
        sceneName_ = name;
        history_->clear(); // the steps of the old scene let go of what they hold
        updateTitle();
    }
    struct Loaded {
        std::vector<Source> sources;
        std::vector<std::string> errors;
    };
    // Both functions share this result. The first fills it and the second reads it, so neither
    // needs a reference to this call's locals, which are gone by then.
    auto loaded = std::make_shared<Loaded>();
    const uint32_t rate = options_.sampleRate;
    const tavlo_speaker_layout speakers = options_.speakers;
    // The work captures copies and not the window, which is why the sample rate and speaker layout
    // were read beforehand.
    onSettings(
        [description, extras, loaded, rate, speakers] {
            LiveScene live;
            try {
                // If creation throws, the result holds an error and no sources. A scene that was
                // being replaced is gone by then, so the window stays empty.
                live = createScene(description);
            } catch (const std::exception& error) {
                loaded->errors.push_back(error.what());
                return;
            }
            const std::vector<std::vector<bool>> enabled = filterEnabledFlags(extras);
            const EditorPositions positions = editorPositions(extras);
            for (size_t s = 0; s < live.sources.size(); ++s) {
                Source source;
                source.source = live.sources[s].source;
                // Live sources are matched to the description by index, so createScene has to keep
                // the description's order. The same holds for the filters below.
                if (description.sources[s].typeId == fileSourceTypeId) {
                    std::string error;
                    const char* path = tavlo_data_get_string(description.sources[s].settings.get(),
                                                             fileSourcePathKey);
                    // A file that can't be opened doesn't drop its source: the source stays in the
                    // scene without a stream, and the error is reported.
                    source.stream = FileStream::open(path, rate, speakers, error);
                    if (!source.stream)
                        loaded->errors.push_back(error);
                }
                for (size_t f = 0; f < live.sources[s].filters.size(); ++f) {
                    // The id stays 0 here, as ids come from nextId_, which only the second
                    // function touches.
                    Filter filter{
                        live.sources[s].filters[f], 0, true,
                        tavlo_data_get_string(description.sources[s].filters[f].settings.get(),
                                              vst3_filter_keys::kName),
                        std::nullopt};
                    // The extras may be empty, as they are for added files, or shorter than the
                    // scene. A filter without an entry keeps the defaults: enabled, with no editor
                    // position.
                    if (s < positions.size() && f < positions[s].size())
                        filter.editorPosition = positions[s][f];
                    if (s < enabled.size() && f < enabled[s].size() && !enabled[s][f]) {
                        filter.enabled = false;
                        // A disabled filter leaves the source's chain but stays in the window's
                        // list, so that it can be switched on again and is still saved.
                        tavlo_source_filter_remove(source.source, filter.filter);
                    }
                    source.filters.push_back(filter);
                }
                loaded->sources.push_back(std::move(source));
            }
        },
        [this, loaded, extras, replace, asStep] {
            // Each message replaces the one before it in the status bar, so with several errors
            // only the last stays visible. The log keeps them all.
            for (const std::string& error : loaded->errors) {
                tavlo_log(TAVLO_LOG_WARNING, "tavlo gui: %s", error.c_str());
                statusBar()->showMessage(QString::fromStdString(error), 10000);
            }
            if (shuttingDown_) {
                // Arrived after the shutdown began: give the sources straight back.
                LiveScene late = liveSceneOf(loaded->sources);
                settings_.post([late]() mutable { destroyScene(late); });
                return;
            }
            // Read before the sources go in, as it decides below whether the first source gets
            // selected.
            const bool wasEmpty = sources_.empty();
            std::vector<Source> added;
            for (Source& source : loaded->sources) {
                source.id = nextId_++;
                for (Filter& filter : source.filters)
                    filter.id = nextId_++;
                player_->addTrack(source.source, source.stream);
                // The copy for the undo step has to be taken before the next line moves the source
                // away.
                added.push_back(source);
                sources_.push_back(std::move(source));
            }
            if (replace && extras)
                restoreWindowLayout(extras, this, splitter_);
            refreshSources();
            if ((wasEmpty || replace) && !sources_.empty())
                selectSource(0);
            // Playback asked for before there was a source starts with the first load that leaves
            // one in the scene, and the flag is cleared so that it starts once.
            if (playPending_ && !sources_.empty()) {
                playPending_ = false;
                player_->play();
                tavlo_log(TAVLO_LOG_INFO, "tavlo gui: playback started");
            }
            if (replace || added.empty() || !asStep)
                return;
            // Sources added to the scene: one step, which holds them once undone.
            const QString text =
                added.size() == 1
                    ? QString("Add source \u201c%1\u201d")
                          .arg(QString::fromUtf8(tavlo_source_get_name(added[0].source)))
                    : QString("Add %1 sources").arg(added.size());
            // The added sources are the last ones in the list: with five sources, two of them new,
            // first is 3.
            const size_t first = sources_.size() - added.size();
            // Redo inserts in ascending order, so each index exists when its turn comes. Undo
            // finds the sources by id instead of by place. The last function releases them only if
            // the step was undone, because otherwise they still belong to the scene.
            history_->push(new WindowCommand(
                text,
                [this, added, first] {
                    for (size_t i = 0; i < added.size(); ++i)
                        insertSource(int(first + i), added[i]);
                },
                [this, added] {
                    for (const Source& source : added) {
                        Source taken;
                        int at = 0;
                        takeSource(source.id, taken, at);
                    }
                },
                [this, added](bool undone) {
                    if (undone)
                        for (const Source& source : added)
                            releaseLater(source);
                }));
        });
}

// Reads the file twice: once as the description and once as raw data for the extras that loadScene
// looks up. Both happen before loadScene, so a file that makes the reading throw leaves the
// current scene as it was. True means that loading has begun, not that every source could be
// created.
bool HostWindow::openSceneFile(const std::string& path) {
    try {
        SceneDescription description = readSceneFile(path);
        DataRef extras(tavlo_data_create_from_json_file(path.c_str()));
        std::string name = std::filesystem::path(path).stem().string();
        // An empty name would make loadScene add to the scene, so the path stands in for a missing
        // stem.
        loadScene(description, extras, name.empty() ? path : name);
        scenePath_ = path;
        return true;
    } catch (const std::exception& error) {
        statusBar()->showMessage(QString::fromUtf8(error.what()), 10000);
        tavlo_log(TAVLO_LOG_WARNING, "tavlo gui: %s", error.what());
        return false;
    }
}

// Takes the enabled flags and editor positions now, has the scene's data made in the first
// onSettings function and writes the file in the second. The result goes to done, if one is given,
// after the file is written or has failed.
void HostWindow::saveSceneFile(const std::string& path, std::function<void(bool)> done) {
    // This lists disabled filters too, so the flags collected below are what tells them apart in
    // the file.
    const LiveScene live = liveSceneOf(sources_);
    std::vector<std::vector<bool>> enabled;
    EditorPositions positions;
    for (const Source& source : sources_) {
        enabled.emplace_back();
        positions.emplace_back();
        for (const Filter& filter : source.filters) {
            enabled.back().push_back(filter.enabled);
            positions.back().push_back(filter.editorPosition);
        }
    }
    auto saved = std::make_shared<DataRef>();
    // If the index is 7 here and an edit makes it 8 before the file is written, the scene still
    // counts as modified afterwards.
    const int savedAt = history_->index();
    onSettings([live, saved] { *saved = ::saveScene(live); },
               [this, path, saved, enabled, positions, done, savedAt] {
                   markDisabledFilters(*saved, enabled);
                   markEditorPositions(*saved, positions);
                   storeWindowLayout(*saved, this, splitter_);
                   bool ok = true;
                   try {
                       // The name and path change only after this succeeds. If it throws, the
                       // window keeps pointing at the previous file.
                       writeSceneFile(path, *saved);
                       sceneName_ = std::filesystem::path(path).stem().string();
                       scenePath_ = path;
                       // What was saved is the scene as it stood when the save began.
                       if (history_->index() == savedAt)
                           history_->setClean();
                       updateTitle();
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

// Empties the window's list at once and leaves the destruction to the first onSettings function,
// with done passed on as the second. The work holds its own share of the probe slot, so it needs
// nothing from the window.
void HostWindow::destroyAll(std::function<void()> done) {
    LiveScene doomed = liveSceneOf(sources_);
    sources_.clear();
    probe_ = nullptr;
    std::shared_ptr<tavlo_source_t*> slot = probeSlot_;
    onSettings(
        [doomed, slot]() mutable {
            destroyScene(doomed);
            // The exchange empties the slot as it takes the probe out, so the probe can't be
            // released a second time through it.
            if (tavlo_source_t* probe = std::exchange(*slot, nullptr))
                tavlo_source_release(probe);
        },
        std::move(done));
}

// Runs proceed at once if nothing is modified, otherwise after the user's answer, which comes
// after this method has returned. Code that depends on the answer therefore belongs in proceed. It
// is not run on Cancel, after a failed save, or when a prompt is open already.
void HostWindow::whenUnsavedHandled(std::function<void()> proceed) {
    ASSERT_APP_THREAD(AppThread::Main);
    if (!modified()) {
        proceed();
        return;
    }
    if (promptOpen_)
        return;
    promptOpen_ = true;
    auto* box =
        new QMessageBox(QMessageBox::Warning, "Tavlo",
                        QString::fromStdString("The scene \u201c" + sceneName_ +
                                               "\u201d has changes that are not saved."),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box->setObjectName("unsavedPrompt");
    box->setInformativeText("Save them first?");
    box->setDefaultButton(QMessageBox::Save);
    box->setEscapeButton(QMessageBox::Cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, proceed](int) {
        promptOpen_ = false;
        const QMessageBox::StandardButton answer = box->standardButton(box->clickedButton());
        if (answer == QMessageBox::Discard) {
            proceed();
        } else if (answer == QMessageBox::Save) {
            // The save finishes later, so proceed waits for its result. A failed save or a
            // cancelled file dialog reports false, and the changes stay in the window.
            saveScene([proceed](bool ok) {
                if (ok)
                    proceed();
            });
        }
        // Cancel, Escape or the box's close button: nothing is dropped.
    });
    box->open();
}

// The name "Untitled" is what makes loadScene replace the scene instead of adding nothing to it.
// Clearing the path makes the next save ask for a file.
void HostWindow::newScene() {
    whenUnsavedHandled([this] {
        loadScene(SceneDescription(), DataRef(), "Untitled");
        scenePath_.clear();
    });
}

void HostWindow::chooseSceneToOpen() {
    whenUnsavedHandled([this] {
        const QString path =
            QFileDialog::getOpenFileName(this, "Open scene", {}, "Scenes (*.json);;All files (*)");
        if (!path.isEmpty())
            openSceneFile(path.toStdString());
    });
}

void HostWindow::saveScene(std::function<void(bool)> done) {
    if (scenePath_.empty())
        saveSceneAs(std::move(done));
    else
        saveSceneFile(scenePath_, std::move(done));
}

// Waits for the dialog's answer. Cancelling must still call done with false, since
// whenUnsavedHandled relies on that answer.
void HostWindow::saveSceneAs(std::function<void(bool)> done) {
    QFileDialog dialog(this, "Save scene", QString::fromStdString(scenePath_), "Scenes (*.json)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("json"); // the dialog adds .json to a name without one
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        if (done)
            done(false);
        return;
    }
    saveSceneFile(dialog.selectedFiles().first().toStdString(), std::move(done));
}

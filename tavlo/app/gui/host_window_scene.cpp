// HostWindow: adding file sources, opening and saving scenes, destroying them.
#include "gui/host_window.h"

#include <filesystem>
#include <set>

#include <QSplitter>
#include <QStatusBar>

#include <tavlo/base.h>
#include <tavlo/source.h>

#include "app_thread.h"
#include "file_source.h"
#include "gui/file_stream.h"
#include "gui/live_player.h"
#include "gui/property_sheet_view.h"
#include "gui/scene_layout.h"
#include "settings_worker.h"
#include "vst3_filter_keys.h"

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
        LiveScene doomed = liveSceneOf(old);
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
                    source.stream = FileStream::open(path, rate, speakers, error);
                    if (!source.stream)
                        loaded->errors.push_back(error);
                }
                for (size_t f = 0; f < live.sources[s].filters.size(); ++f) {
                    Filter filter{
                        live.sources[s].filters[f], true,
                        tavlo_data_get_string(description.sources[s].filters[f].settings.get(),
                                              vst3_filter_keys::kName)};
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
                LiveScene late = liveSceneOf(loaded->sources);
                settings_.post([late]() mutable { destroyScene(late); });
                return;
            }
            const bool wasEmpty = sources_.empty();
            for (Source& source : loaded->sources) {
                player_->addTrack(source.source, source.stream);
                sources_.push_back(std::move(source));
            }
            if (replace && extras)
                restoreWindowLayout(extras, this, splitter_);
            refreshSources();
            if ((wasEmpty || replace) && !sources_.empty())
                selectSource(0);
            if (playPending_ && !sources_.empty()) {
                playPending_ = false;
                player_->play();
                tavlo_log(TAVLO_LOG_INFO, "tavlo gui: playback started");
            }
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
    const LiveScene live = liveSceneOf(sources_);
    std::vector<std::vector<bool>> enabled;
    for (const Source& source : sources_) {
        enabled.emplace_back();
        for (const Filter& filter : source.filters)
            enabled.back().push_back(filter.enabled);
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

void HostWindow::destroyAll(std::function<void()> done) {
    LiveScene doomed = liveSceneOf(sources_);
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

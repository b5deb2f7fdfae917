// Effect selection and loading: update, createVST3Plugin, unloadPlugin.
#include <QCoreApplication>
#include <QThread>

#include <pluginterfaces/gui/iplugview.h>
#include <tavlo/tavlo.h>

#include "discovery/scanner_launcher.h"
#include "filter/filter_log.h"
#include "filter/given_up_bundle.h"
#include "filter/plugin_lookup.h"
#include "filter/settings_keys.h"
#include "filter/vst3_audio_data.h"
#include "filter/vst3_filter.h"
#include "hosting/fixed_block_effects.h"
#include "hosting/sanitizer_handover.h"
#include "hosting/speaker_arrangement.h"
#include "hosting/vst3_linked_instances.h"
#include "hosting/vst3_plugin.h"
#include "tavlo/presets/state_hex.h"
#include "threads/thread_role.h"

namespace {

void detachSidechainSource(Vst3AudioData* d, tavlo_weak_source_t* weak) {
    if (!weak)
        return;
    if (tavlo_source_t* source = tavlo_weak_source_get_source(weak)) {
        tavlo_source_remove_audio_capture_callback(source, sidechainCapture, d);
        tavlo_source_release(source);
    }
    tavlo_weak_source_release(weak);
}

void markLoadRefused(Vst3AudioData* d) {
    FILTER_LOG(d, "VST3 failure; plugin deactivated.");
    d->sidechainSupported = false;
    d->sidechainActive = false;
}

void restoreState(Vst3AudioData* d, VST3Plugin& plugin, tavlo_data_t* settings) {
    const char* stateText = tavlo_data_get_string(settings, settings_key::kState);
    if (!stateText || !*stateText)
        return;
    std::vector<uint8_t> componentState = decodeStateHex(stateText);
    const char* controllerText = tavlo_data_get_string(settings, settings_key::kControllerState);
    std::vector<uint8_t> controllerState;
    if (controllerText && *controllerText)
        controllerState = decodeStateHex(controllerText);
    if (plugin.setState(componentState, controllerState))
        return;
    FILTER_LOG(d, "VST3 failure; failed to load settings.");
    // Texts the effect itself turned down are still the user's state; corrupt text never
    // reached the effect and is not kept.
    if (!componentState.empty())
        d->refusedState = keepRefusedState(plugin, stateText, controllerText);
}

void applySidechainSetting(Vst3AudioData* d, tavlo_data_t* settings) {
    d->sidechainActive = false;
    const char* wantedText = tavlo_data_get_string(settings, settings_key::kSidechainSource);
    std::string wanted = wantedText ? wantedText : "";
    const bool namesSource = !wanted.empty() && wanted != "none";

    tavlo_weak_source_t* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(d->sidechainSettingsMutex);
        if (namesSource && !d->sidechainName.empty() && wanted == d->sidechainName) {
            d->sidechainActive = true; // same source: stays attached
            return;
        }
        previous = d->sidechainSource;
        d->sidechainSource = nullptr;
        d->sidechainName = namesSource ? wanted : std::string();
        // Three seconds in the past, so the next video tick looks the source up at once.
        if (namesSource)
            d->sidechainLastAttempt = tavlo_time_ns() - 3000000000ull;
        // Under the lock, with the name: a video tick that attaches the source at once finds
        // the side-chain applied, so no packet it captures is dropped as "not active yet".
        // With no source named, the side-chain gets silence.
        d->sidechainActive = true;
    }
    detachSidechainSource(d, previous);
}

// Settings thread: the list's entry for the selected class says it runs as linked mono
// instances at the filter's channel count.
bool listedAsLinkedMono(const Vst3AudioData* d) {
    if (d->channels <= 1)
        return false;
    const std::optional<VST3PluginInfo> listed = findPluginByClassId(d->vst3Id, d->vst3Path);
    return listed && listed->path == d->vst3Path &&
           listed->traits.runsAt(int(d->channels)) == EffectTraits::Runs::LinkedMono;
}

} // namespace

std::shared_ptr<VST3Plugin> createVST3Plugin(Vst3AudioData* d) {
    // 10 ms blocks, unless the effect is known to need a fixed power-of-two block.
    const int32_t fixedBlock = fixedBlockFramesFor(d->vst3Id);
    const int32_t blockFrames = fixedBlock > 0 ? fixedBlock : int32_t(d->blockFrames);
    VST3Plugin* plugin = nullptr;
    bool loaded = false;
    if (listedAsLinkedMono(d)) {
        // The scanner found that the main buses refuse the host's layout but take mono: the
        // instances are made at once, without first setting the effect up to be refused.
        if (std::unique_ptr<VST3Plugin> linked =
                loadLinkedMonoInstances(d, d->vst3Id, d->vst3Path, int32_t(d->sampleRate),
                                        blockFrames, int32_t(d->channels))) {
            plugin = linked.release();
            loaded = true;
        }
    }
    if (!loaded) {
        plugin = new VST3Plugin(d);
        loaded = plugin->load(d->vst3Id, d->vst3Path, int32_t(d->sampleRate), blockFrames,
                              speakerArrangementFor(d->speakers));
    }
    if (!loaded && plugin->refusedHostLayout() && d->channels > 1) {
        // The main bus keeps another layout; a mono effect then runs once per channel.
        if (std::unique_ptr<VST3Plugin> linked =
                loadLinkedMonoInstances(d, d->vst3Id, d->vst3Path, int32_t(d->sampleRate),
                                        blockFrames, int32_t(d->channels))) {
            delete plugin;
            plugin = linked.release();
            loaded = true;
        }
    }
    if (!loaded) {
        FILTER_LOG(d, "Failed to initialize VST3 plugin %s", plugin->name().c_str());
        delete plugin;
        return {};
    }
    FILTER_LOG(d, "Plugin %s was successfully initialized.", plugin->name().c_str());
    if (fixedBlock > 0)
        FILTER_LOG(d, "Plugin %s runs in blocks of %d frames: it processes no other length.",
                   plugin->name().c_str(), int(fixedBlock));
    if (plugin->instanceCount() > 1)
        FILTER_LOG(d, "Plugin %s runs as %d linked mono instances", plugin->name().c_str(),
                   int(plugin->instanceCount()));

    bool viewReady = false;
    if (!plugin->editController()) {
        tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] VST3 does not provide an edit controller");
    } else if (plugin->editorView()) {
        tavlo_log(TAVLO_LOG_DEBUG, "[VST3 Plugin:] Editor view or window already exists");
    } else {
        plugin->createEditorView();
        if (!plugin->editorView()) {
            tavlo_log(TAVLO_LOG_INFO,
                      "[VST3 Plugin:] EditController does not provide its own view");
        } else if (plugin->editorView()->isPlatformTypeSupported(
                       Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultOk) {
            tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] Editor view does not support %s",
                      Steinberg::kPlatformTypeX11EmbedWindowID);
        } else {
            viewReady = true;
            d->noView = false;
            FILTER_LOG(d, "Plugin %s has a GUI.", plugin->name().c_str());
        }
    }
    if (!viewReady) {
        FILTER_LOG(d, "Failed to create editor view for plugin at: %s", d->vst3Path.c_str());
        d->noView = true;
    }

    // Created on the settings thread; deferred deletion and queued drains need it to live on
    // the main thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        plugin->moveToThread(app->thread());
    return std::shared_ptr<VST3Plugin>(plugin, [](VST3Plugin* p) {
        ORVANE_HANDOVER_RELEASE(p);
        p->deleteLater();
    });
}

void unloadPlugin(Vst3AudioData* d, tavlo_data_t* settings) {
    d->stopRunning();
    std::shared_ptr<VST3Plugin> plugin = std::atomic_load(&d->plugin);
    if (!plugin)
        return;
    std::atomic_store(&d->plugin, std::shared_ptr<VST3Plugin>());
    // From here on no audio callback is inside the effect, nor will one get there: neither
    // switch below meets a running process().
    d->sidechainChannels.store(0, std::memory_order_release);
    d->audioSide.publishPlugin(nullptr);
    plugin->stopProcessing();
    plugin->hideEditor();
    plugin->deactivate();
    d->noView = true;

    tavlo_weak_source_t* detached = nullptr;
    bool hadSidechain = false;
    {
        std::lock_guard<std::mutex> lock(d->sidechainSettingsMutex);
        if (d->sidechainSource && !d->sidechainName.empty()) {
            hadSidechain = true;
            d->sidechainActive = false;
            detached = d->sidechainSource;
            d->sidechainSource = nullptr;
            d->sidechainName.clear();
            tavlo_data_set_string(settings, settings_key::kSidechainSource, "");
        }
    }
    if (hadSidechain) {
        detachSidechainSource(d, detached);
        d->sidechainLastTimestamp = 0;
        d->audioSide.publishResampler(nullptr);
        std::atomic_store(&d->sidechainResampler, std::shared_ptr<tavlo_resampler_t>());
    }
    // Dropping the last reference schedules the destruction on the main thread.
}

void vst3Update(void* data, tavlo_data_t* settings) {
    const orvane::ThreadRoleScope role(orvane::ThreadRole::settings);
    auto* d = static_cast<Vst3AudioData*>(data);
    if (!d)
        return;
    // The sheet's program pick was an edit of the effect; it is no setting to keep.
    tavlo_data_erase(settings, settings_key::kProgram);
    const char* selectionText = tavlo_data_get_string(settings, settings_key::kPlugin);
    const std::string selection = selectionText ? selectionText : "";

    // 1. No selection: the effect is dropped (idle; a failed load stays marked).
    if (selection.empty()) {
        d->refusedState.reset();
        d->stopRunning();
        d->vst3Id.clear();
        d->selectionSet = false;
        d->vst3Path.clear();
        d->vst3Name.clear();
        tavlo_data_set_string(settings, settings_key::kState, "");
        tavlo_data_set_string(settings, settings_key::kControllerState, "");
        d->sidechainSupported = false;
        unloadPlugin(d, settings);
        return;
    }

    std::shared_ptr<VST3Plugin> current = std::atomic_load(&d->plugin);
    const bool firstApplication = d->vst3Id.empty() && !current;

    // 2. A new selection: drop the previous effect, find the bundle, load (idle or loadFailed
    //    -> loading -> running or loadFailed).
    if (selection != d->vst3Id) {
        d->refusedState.reset();
        if (!firstApplication) {
            // The previous effect's state must not reach the new one.
            tavlo_data_set_string(settings, settings_key::kState, "");
            tavlo_data_set_string(settings, settings_key::kControllerState, "");
            unloadPlugin(d, settings);
        }
        d->vst3Id = selection;
        d->selectionSet = true;

        PluginLocation location;
        if (findPluginInList(selection, tavlo_data_get_string(settings, "vst3_path"), location) &&
            !location.path.empty()) {
            d->vst3Path = location.path;
            d->vst3Name = location.name;
        } else {
            d->vst3Path = tavlo_data_get_string(settings, settings_key::kPath);
            d->vst3Name = tavlo_data_get_string(settings, settings_key::kName);
        }
        FILTER_LOG(d, "filter applied: %s, path: %s", d->vst3Name.c_str(), d->vst3Path.c_str());

        if (d->state.exchange(FilterState::loading) == FilterState::loading) {
            // Another load for this filter is under way; it keeps the state.
            markLoadRefused(d);
        } else {
            unloadPlugin(d, settings);
            // Applied: the effect is published, or there was no bundle path to load from (the
            // filter then passes audio through).
            bool applied = false;
            if (d->vst3Path.empty()) {
                applied = true;
            } else if (refuseGivenUpBundle(d)) {
                // loadFailed without a load: passes audio through; the sheet says why
            } else if (std::shared_ptr<VST3Plugin> plugin = createVST3Plugin(d)) {
                plugin->startProcessing();
                std::atomic_store(&d->plugin, plugin);
                d->audioSide.publishPlugin(plugin.get());
                applied = true;
            } else {
                d->state = FilterState::loadFailed;
                markLoadRefused(d);
            }
            if (applied) {
                current = std::atomic_load(&d->plugin);
                // Without an effect there is no side-chain bus: a count left from the previous
                // effect would keep offering its side-chain.
                const int32_t channels = current ? current->sidechainChannelCount() : 0;
                d->sidechainChannels.store(channels, std::memory_order_release);
                d->sidechainSupported = channels == 1 || channels == 2;
                d->state = FilterState::running;
            }
        }
    }

    // 3. The first application restores the saved state into the effect.
    current = std::atomic_load(&d->plugin);
    if (firstApplication && current)
        restoreState(d, *current, settings);

    // 4. The side-chain setting, for an effect that has a side-chain.
    if (d->sidechainSupported)
        applySidechainSetting(d, settings);
}

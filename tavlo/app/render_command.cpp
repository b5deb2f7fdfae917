/*
 * Takes a render from its arguments to finished files. runRender builds the scene description,
 * from a scene file or from the command line, picks the sources that play the input and the
 * side-chain, and starts the runtime. prepareChain then fills in effects and presets once, and
 * renderPrepared runs once per input file, called from here or by the batch. RenderInputs carries
 * the state between these steps, so openRenderFiles must have opened the audio before
 * renderPrepared uses it. Hard failures travel as exceptions; lesser ones collect in a list of
 * problems that lets the render finish but makes the exit code a failure.
 */
#include "render_command.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "app_runtime.h"
#include "app_thread.h"
#include "audio_file_reader.h"
#include "audio_file_writer.h"
#include "audio_tap.h"
#include "chain_player.h"
#include "command_error.h"
#include "effect_load_log.h"
#include "file_source.h"
#include "filter_queries.h"
#include "output_paths_check.h"
#include "parameter_assignment.h"
#include "pending_file.h"
#include "plugin_catalog.h"
#include "preset_options.h"
#include "progress_bar.h"
#include "render_batch.h"
#include "render_job.h"
#include "render_options.h"
#include "render_record.h"
#include "render_settings_check.h"
#include "scene.h"
#include "scene_checks.h"
#include "speaker_layout_names.h"
#include "usage.h"
#include "vst3_filter_keys.h"
#include "waveform_plot.h"

namespace {
// Measures the input's audio, not the expected render time: play multiplies it by the sample rate,
// so at 48000 Hz the bar needs an input of at least 240000 frames.
constexpr double progressBarMinimumSeconds = 5.0;
constexpr std::chrono::milliseconds progressInterval{50};
// The filters attach on a video tick (60 Hz): a short look-again interval keeps the wait
// close to that tick.
constexpr std::chrono::milliseconds sidechainPollInterval{2};
constexpr std::chrono::seconds sidechainTimeout{10};
constexpr std::chrono::seconds scanTimeout{120};
constexpr const char* sidechainSourceName = "Sidechain";

// Turns the options into the same kind of description that a scene file gives, so that the later
// steps handle one form. Request i becomes filter i of the source, and prepareChain and
// renderPrepared rely on that order to pair the two again.
SceneDescription describeCommandLineScene(const RenderOptions& options) {
    SceneDescription scene;
    // The side-chain source comes first, so that it exists when the filters first look for it.
    if (!options.sidechain.empty()) {
        SourceDescription sidechain;
        sidechain.typeId = fileSourceTypeId;
        sidechain.name = sidechainSourceName;
        sidechain.settings = DataRef::created();
        scene.sources.push_back(std::move(sidechain));
    }
    SourceDescription source;
    source.typeId = fileSourceTypeId;
    source.name = "Input";
    source.settings = DataRef::created();
    for (size_t i = 0; i < options.filters.size(); ++i) {
        const FilterRequest& request = options.filters[i];
        FilterDescription filter;
        filter.typeId = request.type;
        // The position keeps names apart when a type repeats, as in "gain 1" and "gain 2".
        // loadProblem looks up the logged failures by this name.
        filter.name = request.type + " " + std::to_string(i + 1);
        filter.settings = DataRef::created();
        if (!options.sidechain.empty() && request.type == vst3_filter_keys::kFilterType)
            tavlo_data_set_string(filter.settings.get(), vst3_filter_keys::kSidechainSource,
                                  sidechainSourceName);
        for (const auto& [key, value] : filterSettings(options, request))
            tavlo_data_set_string(filter.settings.get(), key.c_str(), value.c_str());
        source.filters.push_back(std::move(filter));
    }
    scene.sources.push_back(std::move(source));
    return scene;
}

// The source that plays the input file: the first file source with a filter chain, else the
// first file source.
size_t playedSourceIndex(const SceneDescription& scene) {
    // The size stands for "none found". Every real index is smaller, so the min below keeps the
    // first file source seen, and the test after the loop tells whether there was one.
    size_t first = scene.sources.size();
    for (size_t i = 0; i < scene.sources.size(); ++i) {
        if (scene.sources[i].typeId != fileSourceTypeId)
            continue;
        if (!scene.sources[i].filters.empty())
            return i;
        first = std::min(first, i);
    }
    if (first == scene.sources.size())
        throw usageError("the scene has no source of type '" + std::string(fileSourceTypeId) + "'");
    return first;
}

// The source that plays the side-chain file: the other file source that an enabled filter of
// the played chain names as its side-chain, as the window plays it; none (size()) when no
// filter names one. A source nothing uses is left silent.
size_t sidechainSourceIndex(const SceneDescription& scene, size_t played) {
    for (const FilterDescription& filter : scene.sources[played].filters) {
        if (!filter.enabled)
            continue;
        const std::string named =
            tavlo_data_get_string(filter.settings.get(), vst3_filter_keys::kSidechainSource);
        if (named.empty())
            continue;
        // A name that matches no other file source does not end the search; the next filter gets
        // its turn. Leaving out the played source keeps the input from becoming its own
        // side-chain.
        for (size_t i = 0; i < scene.sources.size(); ++i)
            if (i != played && scene.sources[i].typeId == fileSourceTypeId &&
                scene.sources[i].name == named)
                return i;
    }
    return scene.sources.size();
}

// --sidechain with a scene none of whose filters names a side-chain source: adds one and
// points every vst3_filter of the played source at it.
void addSidechainToScene(SceneDescription& scene, size_t& played) {
    SourceDescription sidechain;
    sidechain.typeId = fileSourceTypeId;
    sidechain.name = sidechainSourceName;
    sidechain.settings = DataRef::created();
    for (FilterDescription& filter : scene.sources[played].filters)
        if (filter.typeId == vst3_filter_keys::kFilterType)
            tavlo_data_set_string(filter.settings.get(), vst3_filter_keys::kSidechainSource,
                                  sidechainSourceName);
    // At the front, the new source is created before the filters that look for it. The insertion
    // shifts the other sources by one, so played must move along, and the filters are changed
    // above while the old index still fits. runRender then uses 0 as the side-chain's index.
    scene.sources.insert(scene.sources.begin(), std::move(sidechain));
    ++played;
}

// --vst3 NAME: finds the effect in the module's list and gives its keys to that filter (keys
// given with --set stay as they are).
void chooseEffectByName(const std::vector<PluginChoice>& catalog, const std::string& name,
                        FilterDescription& filter) {
    const PluginChoice effect = findOnePluginNamed(catalog, name);
    // The table points into effect, which therefore has to live until the loop is done. Each key
    // is decided by itself, so a label given with --set stays while the path and class id still
    // come from the catalog.
    const std::pair<const char*, const std::string*> keys[] = {
        {vst3_filter_keys::kPath, &effect.bundlePath},
        {vst3_filter_keys::kPlugin, &effect.classId},
        {vst3_filter_keys::kName, &effect.label},
    };
    for (const auto& [key, value] : keys) {
        if (!tavlo_data_has_user_value(filter.settings.get(), key))
            tavlo_data_set_string(filter.settings.get(), key, value->c_str());
    }
}

// Command thread: the scene's unchecked filters leave the chain as the window takes them out;
// they stay created so that a saved scene keeps them.
void takeDisabledFiltersOut(AppRuntime& runtime, const SceneDescription& description,
                            LiveScene& live) {
    // Walks the description and the live scene side by side, so both must hold their sources and
    // filters in the same order. A removed filter keeps its entry in live, and the indices that
    // renderPrepared uses later still match.
    runtime.settings().run([&] {
        for (size_t s = 0; s < description.sources.size(); ++s)
            for (size_t f = 0; f < description.sources[s].filters.size(); ++f)
                if (!description.sources[s].filters[f].enabled)
                    tavlo_source_filter_remove(live.sources[s].source, live.sources[s].filters[f]);
    });
}

// Any thread: a saved scene keeps the unchecked filters unchecked.
void markDisabledFilters(const DataRef& saved, const SceneDescription& description) {
    // Saved entries are paired with the description by position, and entries beyond it are left as
    // they are. The array references obtained here are released by hand at the end of their use,
    // while each item is held by a DataRef.
    tavlo_data_array_t* sources = tavlo_data_get_array(saved.get(), "sources");
    for (size_t s = 0; sources && s < tavlo_data_array_count(sources); ++s) {
        DataRef source(tavlo_data_array_item(sources, s));
        tavlo_data_array_t* filters = tavlo_data_get_array(source.get(), "filters");
        for (size_t f = 0; filters && f < tavlo_data_array_count(filters); ++f) {
            DataRef filter(tavlo_data_array_item(filters, f));
            if (s < description.sources.size() && f < description.sources[s].filters.size() &&
                !description.sources[s].filters[f].enabled)
                tavlo_data_set_bool(filter.get(), "enabled", false);
        }
        if (filters)
            tavlo_data_array_release(filters);
    }
    if (sources)
        tavlo_data_array_release(sources);
}

// Destroys the live scene on the settings thread however the command leaves.
class LiveSceneGuard {
  public:
    LiveSceneGuard(SettingsWorker& settings, LiveScene scene)
        : settings_(settings), scene_(std::move(scene)) {}
    // Runs when renderPrepared throws as well as when it returns. The guard is declared there
    // ahead of the chain, the taps and the plan, so those, with their raw source pointers, are
    // gone before the scene is.
    ~LiveSceneGuard() {
        settings_.run([this] { destroyScene(scene_); });
    }
    // A copy would destroy the same scene a second time.
    LiveSceneGuard(const LiveSceneGuard&) = delete;
    LiveSceneGuard& operator=(const LiveSceneGuard&) = delete;
    LiveScene& scene() { return scene_; }

  private:
    // Borrowed: the worker must outlive the guard, whose destructor still needs it.
    SettingsWorker& settings_;
    LiveScene scene_;
};

// One filter of the played chain as the render sees it.
struct ChainFilter {
    // The pointers are borrowed from the inputs and the live scene. status is a snapshot that goes
    // stale, so renderPrepared asks again after setting parameters and after playback.
    const FilterDescription* description = nullptr;
    tavlo_source_t* live = nullptr;
    const FilterRequest* request = nullptr; // null for a scene's filters
    EffectStatus status;
    bool enabled = true; // false: the scene has it unchecked; it stays out of the chain
};

// Goes from the name the effect reports to the configured label and then to the class id, so that
// an effect that did not load can still be named. The result is empty when none of the three is
// set.
std::string effectLabel(const ChainFilter& filter) {
    std::string effect = filter.status.name;
    if (effect.empty())
        effect = tavlo_data_get_string(filter.description->settings.get(), vst3_filter_keys::kName);
    if (effect.empty())
        effect =
            tavlo_data_get_string(filter.description->settings.get(), vst3_filter_keys::kPlugin);
    return effect;
}

std::string filterLabel(const ChainFilter& filter) {
    return "filter '" + filter.description->name + "'";
}

// The effect did not load: the module's own reasons, as it logged them.
std::string loadProblem(const ChainFilter& filter, const EffectLoadLog& loadLog) {
    std::string reasons;
    for (const std::string& line : loadLog.failureLines(filter.description->name)) {
        if (!reasons.empty())
            reasons += "; ";
        reasons += line;
    }
    // Without a logged line the bundle path picks the message: no path means the effect was never
    // located, while a known path leaves only the remark that nothing was logged.
    if (reasons.empty()) {
        std::string path =
            tavlo_data_get_string(filter.description->settings.get(), vst3_filter_keys::kPath);
        reasons = path.empty() ? "no bundle path is known for it (tavlo plugins lists the effects)"
                               : "no reason was logged";
    }
    return filterLabel(filter) + ": the effect " + effectLabel(filter) +
           " did not load: " + reasons;
}

// "vst3_filter (ZaMaximX2), gain" for titles: only filters that ran (an effect that did not
// load or whose process() failed did not); "no filters" if none.
std::string chainLabel(const std::vector<ChainFilter>& chain) {
    std::string label;
    for (const ChainFilter& filter : chain) {
        if (!filter.enabled)
            continue;
        // A filter that gave no status answer has nothing known against it and counts as having
        // run, while a single failed block is enough to leave an effect out. listEffects applies
        // the same test, so the two must change together.
        if (filter.status.answered && (!filter.status.loaded || filter.status.failedBlocks > 0))
            continue;
        if (!label.empty())
            label += ", ";
        label += filter.description->typeId;
        if (filter.status.loaded)
            label += " (" + filter.status.name + ")";
    }
    if (label.empty())
        label = "no filters";
    // Disabled filters are named after the rest, so a chain with just one unchecked filter reads
    // "no filters (skipped, disabled in the scene: filter 'EQ')".
    std::string skipped;
    for (const ChainFilter& filter : chain)
        if (!filter.enabled)
            skipped += (skipped.empty() ? "" : ", ") + filterLabel(filter);
    if (!skipped.empty())
        label += " (skipped, disabled in the scene: " + skipped + ")";
    return label;
}

// For --json: what is known of a render before it runs.
RenderRecord recordOf(const RenderOptions& options) {
    // The status is left to the callers: renderPrepared sets "ok" or "problems", printFailedRecord
    // sets "failed".
    RenderRecord record;
    record.input = options.input;
    record.output = options.output;
    return record;
}

// For --json: the filters that ran, by effect, and those that did not, by filter.
void listEffects(const std::vector<ChainFilter>& chain, RenderRecord& record) {
    for (const ChainFilter& filter : chain) {
        const bool ran =
            filter.enabled &&
            !(filter.status.answered && (!filter.status.loaded || filter.status.failedBlocks > 0));
        if (!ran) {
            record.effectsSkipped.push_back(filterLabel(filter));
            continue;
        }
        std::string label = filter.description->typeId;
        if (filter.status.loaded)
            label += " (" + filter.status.name + ")";
        record.effectsRan.push_back(label);
    }
}

// --program NAME: exit 2 with the effect's program names when it has none of that name.
void applyProgram(AppRuntime& runtime, const ChainFilter& filter) {
    // Needs a request and a loaded effect; applyParameters checks both before it calls.
    const std::string& name = filter.request->program;
    std::string error;
    if (selectProgram(runtime, filter.live, name, error))
        return;
    std::string names;
    for (const EffectProgramListInfo& list : queryPrograms(runtime, filter.live))
        for (const std::string& program : list.programs)
            names += (names.empty() ? "" : ", ") + program;
    throw usageError("--program " + name + ": " + error + " (" + filter.status.name +
                     (names.empty() ? " has no programs" : "'s programs: " + names) + ")");
}

void applyParameters(AppRuntime& runtime, const ChainFilter& filter) {
    // A scene's filters have no request, and an effect that is not loaded has no parameters to
    // set, so these are passed over without an error.
    if (!filter.enabled || !filter.request || !filter.status.loaded)
        return;
    // The program goes first because selecting one can change parameter values; done later, it
    // could undo what --param has set.
    if (!filter.request->program.empty())
        applyProgram(runtime, filter);
    if (filter.request->params.empty())
        return;
    // Queried after the program is selected and read once for the whole list of assignments, which
    // are applied in the order given.
    std::vector<EffectParameter> parameters = queryParameters(runtime, filter.live);
    for (const auto& [name, value] : filter.request->params) {
        ParameterAssignment assignment =
            resolveParameter(parameters, filter.status.name, name, value);
        std::string error;
        if (!setParameter(runtime, filter.live, assignment.id, assignment.plainValue, error))
            throw usageError("--param " + name + "=" + value + ": " + error);
    }
}

// The filters find their side-chain source on a video tick; the playback waits for that so
// that the first block already hears the side-chain.
// A side-chain file that only the scene names is not an error when no effect takes it: the
// window plays such a scene too.
void waitForSidechains(AppRuntime& runtime, std::vector<ChainFilter>& chain,
                       const std::string& sidechainName, bool givenOnCommandLine,
                       std::vector<std::string>& problems) {
    // Stays false when no filter both names the source and has an input for it, which is a problem
    // only if the user asked for the side-chain.
    bool anyTakesSidechain = false;
    for (ChainFilter& filter : chain) {
        if (!filter.enabled || !filter.status.loaded)
            continue;
        if (sidechainName != tavlo_data_get_string(filter.description->settings.get(),
                                                   vst3_filter_keys::kSidechainSource))
            continue;
        // An effect without a mono or stereo side-chain input is not waited for, since it would
        // just use up the timeout.
        if (filter.status.sidechainChannels != 1 && filter.status.sidechainChannels != 2)
            continue;
        anyTakesSidechain = true;
        // Each filter gets its own ten seconds, so several that do not connect are waited for in
        // turn. Running out of time adds a problem instead of throwing, and the render goes on.
        const auto deadline = std::chrono::steady_clock::now() + sidechainTimeout;
        while (!filter.status.sidechainAttached && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(sidechainPollInterval);
            filter.status = queryEffectStatus(runtime, filter.live);
        }
        if (!filter.status.sidechainAttached)
            problems.push_back(filterLabel(filter) + ": the side-chain source did not connect");
    }
    if (!anyTakesSidechain && givenOnCommandLine)
        problems.push_back("--sidechain: no effect of the chain has a side-chain input");
}

// Effects in series add their delays: 64 and 128 samples make 192. Reports of zero or less are
// passed over, which keeps the cast to size_t from wrapping a negative number.
size_t chainLatency(const std::vector<ChainFilter>& chain) {
    long long latency = 0;
    for (const ChainFilter& filter : chain)
        if (filter.enabled && filter.status.loaded && filter.status.latencySamples > 0)
            latency += filter.status.latencySamples;
    return size_t(latency);
}

PlaybackResult play(const PlaybackPlan& plan, AudioTap& inputTap, AudioTap& outputTap,
                    AudioFileWriter& writer, bool showProgress, bool progressLines) {
    ChainPlayer player(plan, inputTap, outputTap, writer);
    // A total of 0 makes the bar invisible, which is how showProgress turns it off; the loop below
    // is then skipped.
    ProgressBar progress(showProgress ? plan.input->frames() : 0,
                         size_t(progressBarMinimumSeconds * plan.input->sampleRate()),
                         progressLines);
    player.start();
    // Without a display nothing needs the command thread until the end: it just joins.
    while (progress.visible() && !player.finished()) {
        progress.update(player.framesSent());
        std::this_thread::sleep_for(progressInterval);
    }
    return player.finish();
}

void printSummary(const AudioTap& input, const AudioTap& output, const PlaybackResult& result,
                  const RenderOptions& options, uint32_t sampleRate, tavlo_speaker_layout speakers,
                  const std::string& label, size_t latency, const std::string& prefix) {
    AudioLevels in = input.levels();
    AudioLevels out = output.levels();
    // Guards the division when no time was measured. 60 seconds of audio in 2 seconds of wall time
    // give 30.0x.
    double realtime = result.wallSeconds > 0.0 ? output.seconds() / result.wallSeconds : 0.0;
    std::string latencyText = std::to_string(latency) + " samples";
    if (latency > 0)
        latencyText += options.keepLatency ? " (kept)" : " (compensated)";
    std::printf("%srendered %zu frames (%.2f s, %u Hz %s) through %s, latency %s: in peak %s, "
                "RMS %s | out peak %s, RMS %s | wall %.3f s, %.1fx realtime (reading, effects "
                "and writing)\n",
                prefix.c_str(), output.frames(), output.seconds(), sampleRate,
                speakerLayoutName(speakers).c_str(), label.c_str(), latencyText.c_str(),
                formatDbfs(in.peak).c_str(), formatDbfs(in.rms).c_str(),
                formatDbfs(out.peak).c_str(), formatDbfs(out.rms).c_str(), result.wallSeconds,
                realtime);
    std::fflush(stdout);
}

} // namespace

void prepareChain(AppRuntime& runtime, ModuleListWatcher& watcher, RenderInputs& inputs) {
    ASSERT_APP_THREAD(AppThread::Command);
    const RenderOptions& options = inputs.options;
    SceneDescription& description = inputs.description;
    SourceDescription& played = description.sources[inputs.played];
    if (options.scene.empty()) {
        checkCommandLineSettings(runtime, options);
        std::vector<PluginChoice> catalog;
        for (size_t i = 0; i < options.filters.size(); ++i) {
            if (!options.filters[i].choosesEffectByName())
                continue;
            // Read when the first filter needs it and then shared by the others, so a chain
            // without effects chosen by name does not wait for the scan.
            if (catalog.empty())
                catalog = readPluginCatalog(runtime, watcher, scanTimeout);
            chooseEffectByName(catalog, options.filters[i].vst3Bundle, played.filters[i]);
        }
        // Presets follow the choice of effects because applyPresetFile compares the preset with
        // the effect the filter runs, and for a filter chosen by name that is known only now.
        for (size_t i = 0; i < options.filters.size(); ++i)
            if (!options.filters[i].preset.empty())
                applyPresetFile(options.filters[i].preset, played.filters[i]);
    }
    // Checked here, before the settings thread would have to report it.
    for (const SourceDescription& source : description.sources) {
        for (const FilterDescription& filter : source.filters)
            if (!tavlo_find_source_info(filter.typeId.c_str()))
                throw usageError("unknown filter type '" + filter.typeId + "'");
    }
}

int renderPrepared(AppRuntime& runtime, RenderInputs& inputs, const EffectLoadLog& loadLog,
                   const RenderReport& report) {
    ASSERT_APP_THREAD(AppThread::Command);
    const RenderOptions& options = inputs.options;
    SceneDescription& description = inputs.description;
    SourceDescription& played = description.sources[inputs.played];
    const bool fromCommandLine = options.scene.empty();
    // The scene is created on the settings thread, and from here on the guard destroys it there
    // too. The description must be complete by now, with the paths from openRenderFiles in it.
    LiveSceneGuard live(runtime.settings(),
                        runtime.settings().run([&] { return createScene(description); }));
    LiveSource& liveSource = live.scene().sources.at(inputs.played);
    takeDisabledFiltersOut(runtime, description, live.scene());
    std::vector<ChainFilter> chain;
    std::vector<std::string> problems;
    for (size_t i = 0; i < played.filters.size(); ++i) {
        ChainFilter filter;
        filter.description = &played.filters[i];
        filter.live = liveSource.filters.at(i);
        filter.request = fromCommandLine ? &options.filters.at(i) : nullptr;
        filter.enabled = played.filters[i].enabled;
        filter.status = queryEffectStatus(runtime, filter.live);
        // Asks for an answer and a requested effect, so filters of other types and those with no
        // effect chosen are not reported as failures. The render goes on without the effect, and
        // the problem shows in the exit code.
        if (filter.enabled && filter.status.answered && filter.status.requested &&
            !filter.status.loaded)
            problems.push_back(loadProblem(filter, loadLog));
        chain.push_back(filter);
    }
    for (const ChainFilter& filter : chain)
        applyParameters(runtime, filter);
    tavlo_source_t* sidechainSource = nullptr;
    // openRenderFiles also stores a scene's own side-chain path in options.sidechain, so this test
    // covers both origins. It stays empty, and the source silent, when the scene's source has no
    // path.
    if (inputs.sidechain < description.sources.size() && !options.sidechain.empty()) {
        sidechainSource = live.scene().sources.at(inputs.sidechain).source;
        waitForSidechains(runtime, chain, description.sources[inputs.sidechain].name,
                          inputs.sidechainGiven, problems);
    }
    // Parameters may have changed an effect's latency: ask again.
    for (ChainFilter& filter : chain)
        if (filter.status.loaded)
            filter.status = queryEffectStatus(runtime, filter.live);
    // Must be settled before the plan is made, since it decides how many frames are cut from the
    // start of the output.
    const size_t latency = chainLatency(chain);

    std::string error;
    // Every output goes to a temporary file first; only a complete render renames them.
    PendingFile outputFile(options.output);
    std::unique_ptr<PendingFile> plotFile, sceneFile, presetFile;
    if (!options.plot.empty())
        plotFile = std::make_unique<PendingFile>(options.plot);
    if (!options.savePreset.empty())
        presetFile = std::make_unique<PendingFile>(options.savePreset);
    AudioFileWriter writer;
    if (!writer.open(outputFile.path(), inputs.sampleRate, inputs.input.channelCount(), error,
                     options.output))
        throw CommandError(exitFailure, error);
    // The envelopes are read only for a plot, so without one the taps get a length of 0. Their
    // levels, times and frame counts are used either way.
    AudioTap inputTap(inputs.sampleRate, options.plot.empty() ? 0 : inputs.input.frames());
    AudioTap outputTap(inputs.sampleRate, options.plot.empty() ? 0 : inputs.input.frames());
    PlaybackPlan plan;
    plan.source = liveSource.source;
    plan.input = &inputs.input;
    plan.sidechainSource = sidechainSource;
    plan.sidechain = sidechainSource ? &inputs.sidechainAudio : nullptr;
    plan.packetFrames = options.packetFrames;
    // Adding 0.5 rounds to the nearest frame: half a second at 44100 Hz gives 22050.
    plan.prerollFrames = size_t(options.prerollSeconds * inputs.sampleRate + 0.5);
    // Leaves out the preroll and, unless it is kept, the delay of the chain. With 24000 frames of
    // preroll and a latency of 512, the output starts after 24512 frames, or after 24000 with the
    // latency kept.
    plan.skipFrames = (options.keepLatency ? 0 : latency) + plan.prerollFrames;
    plan.framesSentTotal = report.framesSentTotal;
    PlaybackResult result =
        play(plan, inputTap, outputTap, writer, report.showProgress, options.progress);

    // Blocks fail during playback, so the status is asked once more; chainLabel and listEffects
    // below work from these refreshed values.
    for (ChainFilter& filter : chain) {
        if (!filter.enabled || !filter.status.loaded)
            continue;
        filter.status = queryEffectStatus(runtime, filter.live);
        if (filter.status.failedBlocks > 0)
            problems.push_back(filterLabel(filter) + ": the effect " + filter.status.name +
                               " failed to process " + std::to_string(filter.status.failedBlocks) +
                               " blocks; the output there is not the effect's");
    }
    if (outputTap.nonFiniteSamples() > 0)
        problems.push_back("the output holds " + std::to_string(outputTap.nonFiniteSamples()) +
                           " samples that are not finite numbers (NaN or infinity)");
    // An input that breaks off in the middle is a problem and not an exception: if the result is
    // complete otherwise, the files still go into place.
    if (!result.inputError.empty())
        problems.push_back(options.input + ": " + result.inputError);

    DataRef saved;
    if (!options.saveScene.empty() || !options.savePreset.empty()) {
        // One save of the scene serves both files.
        saved = runtime.settings().run([&] { return saveScene(live.scene()); });
        markDisabledFilters(saved, description);
        if (presetFile)
            savePresetFile(presetFile->path(), saved, played.name);
    }
    // Closing can still fail, for example on a full disk, so it must succeed before the temporary
    // file is renamed.
    if (!writer.close(error))
        throw CommandError(exitFailure, error);
    // Leaves before any rename. If 48000 frames went in and 47000 came out, the message speaks of
    // 1000 missing frames.
    if (!result.complete) {
        throw CommandError(exitFailure,
                           "the filter chain stopped returning audio: " +
                               std::to_string(inputs.input.frames() - result.outputFrames) +
                               " frames were still missing after " +
                               std::to_string(result.silenceFrames) + " frames of silence");
    }
    const std::string label = chainLabel(chain);
    if (!options.plot.empty()) {
        PlanarAudio inputEnvelope = inputTap.envelope();
        PlanarAudio outputEnvelope = outputTap.envelope();
        // The lanes hold pointers to the two envelopes, which must therefore live until the plot
        // is written. A plot that fails also keeps the audio from being put into place.
        PlotLane top{"Input: " + options.input, &inputEnvelope, inputTap.seconds()};
        PlotLane bottom{"Output: " + options.output, &outputEnvelope, outputTap.seconds()};
        if (!writeWaveformPlot(plotFile->path(), "tavlo render through " + label, top, bottom,
                               error))
            throw CommandError(exitFailure, error);
    }
    // Everything is complete: into place, the audio first.
    for (PendingFile* file : {&outputFile, plotFile.get(), presetFile.get()})
        if (file && !file->commit(error))
            throw CommandError(exitFailure, error);
    // Reached after the renames, so a render that fails earlier writes no scene file.
    if (!options.saveScene.empty()) {
        // The preset took the state as saved; the scene file adds the audio format.
        storeSceneAudioFormat(saved, inputs.sampleRate, inputs.speakers);
        writeSceneFile(options.saveScene, saved);
    }
    {
        // Stays empty when the report brings no mutex. In a batch it covers the summary or record
        // together with the problem lines, so that the output of two files does not mix.
        std::unique_lock<std::mutex> lock;
        if (report.printLock)
            lock = std::unique_lock<std::mutex>(*report.printLock);
        if (options.json) {
            RenderRecord record = recordOf(options);
            record.frames = outputTap.frames();
            record.rate = inputs.sampleRate;
            record.layout = speakerLayoutName(inputs.speakers);
            listEffects(chain, record);
            record.latency = latency;
            record.latencyKept = options.keepLatency;
            record.peakIn = inputTap.levels().peak;
            record.rmsIn = inputTap.levels().rms;
            record.peakOut = outputTap.levels().peak;
            record.rmsOut = outputTap.levels().rms;
            record.wallSeconds = result.wallSeconds;
            record.status = problems.empty() ? "ok" : "problems";
            record.problems = problems;
            std::printf("%s\n", renderRecordJson(record).c_str());
            std::fflush(stdout);
        } else {
            printSummary(inputTap, outputTap, result, options, inputs.sampleRate, inputs.speakers,
                         label, latency, report.prefix);
        }
        for (const std::string& problem : problems)
            printError(report.prefix + problem);
    }
    return problems.empty() ? exitSuccess : exitFailure;
}

int runRender(int& argc, char** argv, const std::vector<std::string>& arguments) {
    auto inputs = std::make_unique<RenderInputs>();
    inputs->options = parseRenderOptions(arguments);
    const RenderOptions& options = inputs->options;
    if (options.help) {
        std::fputs(renderUsageText().c_str(), stdout);
        return exitSuccess;
    }
    // Inputs are checked before the host comes up, so that a mistake costs one clear line
    // and no module start-up.
    inputs->sampleRate = options.sampleRate;
    inputs->speakers = options.speakers;
    // Noted now because openRenderFiles may later fill the same option from the scene, and
    // waitForSidechains needs to know whether the user asked for it.
    inputs->sidechainGiven = !options.sidechain.empty();
    if (!options.scene.empty()) {
        inputs->description = readSceneFile(options.scene);
        SceneAudioFormat format = readSceneAudioFormat(options.scene);
        // An option given explicitly wins over the scene's format, and that wins over the default.
        // A rate of 0 or an unknown layout means that the scene names none.
        if (!options.rateGiven && format.sampleRate != 0)
            inputs->sampleRate = format.sampleRate;
        if (!options.layoutGiven && format.speakers != TAVLO_SPEAKERS_UNKNOWN)
            inputs->speakers = format.speakers;
    } else {
        inputs->description = describeCommandLineScene(options);
    }
    // A filter takes a gap of more than a second between two packets' timestamps for a break
    // in the stream and drops what it holds, so a longer packet would never come out whole.
    if (options.packetFrames > inputs->sampleRate)
        throw usageError("option --packet: a packet lasts at most one second (" +
                         std::to_string(inputs->sampleRate) + " frames at " +
                         std::to_string(inputs->sampleRate) + " Hz), not " +
                         std::to_string(options.packetFrames) + " frames");
    SceneDescription& description = inputs->description;
    // The played source comes first, since the side-chain is looked up among its filters.
    inputs->played = playedSourceIndex(description);
    inputs->sidechain = sidechainSourceIndex(description, inputs->played);
    // The size means that no filter names a usable side-chain source. When one does, that source
    // is reused and openRenderFiles gives it the path from the command line.
    if (!options.sidechain.empty() && inputs->sidechain == description.sources.size()) {
        addSidechainToScene(description, inputs->played);
        inputs->sidechain = 0;
    }
    // A single render opens its files before the runtime starts. A batch leaves this to its
    // workers, which open each input when its turn comes.
    if (options.outDir.empty()) {
        try {
            openRenderFiles(*inputs);
        } catch (const std::exception& error) {
            // Prints the record for --json and rethrows, so that the exit code is still decided by
            // the caller.
            printFailedRecord(options, error.what());
            throw;
        }
    }

    // The log and the module watcher are declared before the runtime that is given their watchers,
    // so they are destroyed after it.
    EffectLoadLog loadLog;
    RuntimeOptions runtimeOptions;
    runtimeOptions.safeMode = options.safeMode;
    runtimeOptions.verbose = options.verbose;
    runtimeOptions.paints = !options.plot.empty();
    runtimeOptions.sampleRate = inputs->sampleRate;
    runtimeOptions.speakers = inputs->speakers;
    runtimeOptions.logWatchers.push_back(loadLog.watcher());
    ModuleListWatcher watcher; // where the effects' bundles are, for --vst3 NAME
    runtimeOptions.logWatchers.push_back(watcher.watcher());
    AppRuntime runtime(argc, argv, runtimeOptions);
    return runtime.run([&](AppRuntime& running) {
        // Done once for a batch too: its jobs copy the prepared settings and need no scan of their
        // own.
        prepareChain(running, watcher, *inputs);
        if (!options.outDir.empty())
            return renderBatch(running, *inputs, loadLog);
        try {
            return renderPrepared(running, *inputs, loadLog, RenderReport{});
        } catch (const std::exception& error) {
            printFailedRecord(options, error.what());
            throw;
        }
    });
}

void printFailedRecord(const RenderOptions& options, const std::string& problem) {
    // Checked here so that the callers need not ask for --json themselves. In a batch the caller
    // holds the print lock, which this function does not take.
    if (!options.json)
        return;
    RenderRecord record = recordOf(options);
    record.status = "failed";
    record.problems.push_back(problem);
    std::printf("%s\n", renderRecordJson(record).c_str());
    std::fflush(stdout);
}

void openRenderFiles(RenderInputs& inputs) {
    const RenderOptions& options = inputs.options;
    SceneDescription& description = inputs.description;
    std::string error;
    if (!inputs.input.open(options.input, inputs.sampleRate, inputs.speakers, error))
        throw usageError(error);
    std::vector<NamedPath> read = {{options.input, "input"}};
    // Goes into the description, from which renderPrepared creates the live source, so it has to
    // be set before that call.
    tavlo_data_set_string(description.sources[inputs.played].settings.get(), fileSourcePathKey,
                          options.input.c_str());
    if (inputs.sidechain < description.sources.size()) {
        SourceDescription& sidechain = description.sources[inputs.sidechain];
        // A given path replaces the one in the scene; otherwise the scene's own is read back
        // below. An empty path leaves the side-chain audio unopened.
        if (!options.sidechain.empty())
            tavlo_data_set_string(sidechain.settings.get(), fileSourcePathKey,
                                  options.sidechain.c_str());
        std::string path = tavlo_data_get_string(sidechain.settings.get(), fileSourcePathKey);
        if (!path.empty()) {
            if (!inputs.sidechainAudio.open(path, inputs.sampleRate, inputs.speakers, error))
                throw usageError("side-chain: " + error);
            read.push_back({path, "side-chain"});
            inputs.options.sidechain = path; // a scene's side-chain plays as if given
        }
    }
    // Gathered last because the side-chain path may have come from the scene. Nothing has been
    // written at this point, so a clash between the paths costs no file.
    std::vector<NamedPath> written = {{options.output, "the output"}};
    for (const auto& [path, role] :
         {NamedPath{options.plot, "--plot"}, NamedPath{options.saveScene, "--save-scene"},
          NamedPath{options.savePreset, "--save-preset"}})
        if (!path.empty())
            written.push_back({path, role});
    refuseClashingOutputs(written, read);
}

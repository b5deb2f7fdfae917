#include "render_command.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "app_runtime.h"
#include "app_thread.h"
#include "chain_player.h"
#include "command_error.h"
#include "file_source.h"
#include "format_conversion.h"
#include "level_meter.h"
#include "plugin_catalog.h"
#include "progress_bar.h"
#include "render_options.h"
#include "scene.h"
#include "speaker_layout_names.h"
#include "wav_file.h"
#include "waveform_plot.h"

namespace {
constexpr double progressBarMinimumSeconds = 5.0;
constexpr std::chrono::milliseconds progressInterval{50};
constexpr std::chrono::seconds scanTimeout{120};

SceneDescription describeCommandLineScene(const RenderOptions& options) {
    SourceDescription source;
    source.typeId = fileSourceTypeId;
    source.name = "Input";
    source.settings = DataRef::created();
    const auto settings = commandLineFilterSettings(options);
    for (size_t i = 0; i < options.filters.size(); ++i) {
        FilterDescription filter;
        filter.typeId = options.filters[i];
        filter.name = options.filters[i] + " " + std::to_string(i + 1);
        filter.settings = DataRef::created();
        for (const auto& [key, value] : settings)
            tavlo_data_set_string(filter.settings.get(), key.c_str(), value.c_str());
        source.filters.push_back(std::move(filter));
    }
    SceneDescription scene;
    scene.sources.push_back(std::move(source));
    return scene;
}

// The source that plays the input file: the first file source of the scene.
SourceDescription& playedSource(SceneDescription& scene) {
    for (SourceDescription& source : scene.sources) {
        if (source.typeId == fileSourceTypeId)
            return source;
    }
    throw usageError("the scene has no source of type '" + std::string(fileSourceTypeId) + "'");
}

// "vst3_filter (ZaMaximX2), gain" for titles; "no filters" for an empty chain.
std::string chainLabel(const SourceDescription& source) {
    std::string label;
    for (const FilterDescription& filter : source.filters) {
        if (!label.empty())
            label += ", ";
        label += filter.typeId;
        std::string effect = tavlo_data_get_string(filter.settings.get(), "vst3_name");
        if (!effect.empty())
            label += " (" + effect + ")";
    }
    return label.empty() ? "no filters" : label;
}

// --vst3 NAME: finds the effect in the module's list and gives its keys to the command
// line's vst3 filters (keys given with --set stay as they are).
void chooseEffectByName(AppRuntime& runtime, ModuleListWatcher& watcher, const std::string& name,
                        SourceDescription& source) {
    std::vector<PluginChoice> matches =
        findPluginsNamed(readPluginCatalog(runtime, watcher, scanTimeout), name);
    if (matches.empty())
        throw usageError("no VST3 effect named '" + name + "' (tavlo plugins lists them)");
    if (matches.size() > 1) {
        std::string candidates;
        for (const PluginChoice& match : matches) {
            candidates +=
                "\n  " + printableText(match.label) + "  " + match.classId + "  " +
                (match.bundlePath.empty() ? "(no path)" : printableText(match.bundlePath));
        }
        throw usageError("several VST3 effects are named '" + name + "'; use --vst3 BUNDLE " +
                         "--class CLASSID with one of:" + candidates);
    }
    const PluginChoice& effect = matches.front();
    const std::pair<const char*, const std::string*> keys[] = {
        {"vst3_path", &effect.bundlePath},
        {"vst3_plugin", &effect.classId},
        {"vst3_name", &effect.label},
    };
    for (FilterDescription& filter : source.filters) {
        if (filter.typeId != "vst3_filter")
            continue;
        for (const auto& [key, value] : keys) {
            if (!tavlo_data_has_user_value(filter.settings.get(), key))
                tavlo_data_set_string(filter.settings.get(), key, value->c_str());
        }
    }
}

// Destroys the live scene on the settings thread however the command leaves.
class LiveSceneGuard {
  public:
    LiveSceneGuard(SettingsWorker& settings, LiveScene scene)
        : settings_(settings), scene_(std::move(scene)) {}
    ~LiveSceneGuard() {
        settings_.run([this] { destroyScene(scene_); });
    }
    LiveSceneGuard(const LiveSceneGuard&) = delete;
    LiveSceneGuard& operator=(const LiveSceneGuard&) = delete;
    LiveScene& scene() { return scene_; }

  private:
    SettingsWorker& settings_;
    LiveScene scene_;
};

tavlo_source_t* liveSourceNamed(LiveScene& scene, const SceneDescription& description,
                                const SourceDescription& wanted) {
    for (size_t i = 0; i < description.sources.size(); ++i) {
        if (&description.sources[i] == &wanted)
            return scene.sources.at(i).source;
    }
    return nullptr;
}

PlaybackResult play(tavlo_source_t* source, const PlanarAudio& input, uint32_t packetFrames) {
    ChainPlayer player(source, input, packetFrames);
    ProgressBar progress(input.frames(), size_t(progressBarMinimumSeconds * input.sampleRate));
    player.start();
    while (!player.finished()) {
        progress.update(player.framesSent());
        std::this_thread::sleep_for(progressInterval);
    }
    return player.finish();
}

void printSummary(const PlanarAudio& input, const PlanarAudio& output, double wallSeconds,
                  tavlo_speaker_layout speakers) {
    AudioLevels in = measureLevels(input);
    AudioLevels out = measureLevels(output);
    double realtime = wallSeconds > 0.0 ? output.seconds() / wallSeconds : 0.0;
    std::printf("rendered %zu frames (%.2f s, %u Hz %s): in peak %s, RMS %s | out peak %s, "
                "RMS %s | wall %.3f s, %.1fx realtime\n",
                output.frames(), output.seconds(), output.sampleRate,
                speakerLayoutName(speakers).c_str(), formatDbfs(in.peak).c_str(),
                formatDbfs(in.rms).c_str(), formatDbfs(out.peak).c_str(),
                formatDbfs(out.rms).c_str(), wallSeconds, realtime);
    std::fflush(stdout);
}

int renderInRuntime(AppRuntime& runtime, ModuleListWatcher& watcher, const RenderOptions& options,
                    SceneDescription& description, const PlanarAudio& decoded) {
    ASSERT_APP_THREAD(AppThread::Command);
    PlanarAudio input;
    std::string error;
    if (!convertToOutputFormat(decoded, options.sampleRate, options.speakers, input, error))
        throw usageError(options.input + ": " + error);

    SourceDescription& played = playedSource(description);
    if (effectChosenByName(options))
        chooseEffectByName(runtime, watcher, options.vst3Bundle, played);
    const std::string label = chainLabel(played);
    LiveSceneGuard live(runtime.settings(),
                        runtime.settings().run([&] { return createScene(description); }));
    tavlo_source_t* source = liveSourceNamed(live.scene(), description, played);

    PlaybackResult result = play(source, input, options.packetFrames);
    if (!options.saveScene.empty()) {
        DataRef saved = runtime.settings().run([&] { return saveScene(live.scene()); });
        writeSceneFile(options.saveScene, saved);
    }
    if (!result.complete) {
        throw CommandError(exitFailure,
                           "the filter chain stopped returning audio: " +
                               std::to_string(input.frames() - result.output.frames()) +
                               " frames were still missing after " +
                               std::to_string(result.silenceFrames) + " frames of silence");
    }
    if (!writeFloatWav(options.output, result.output, error))
        throw CommandError(exitFailure, error);
    if (!options.plot.empty()) {
        std::string heading = "tavlo render through " + label;
        PlotLane top{"Input: " + options.input, &input};
        PlotLane bottom{"Output: " + options.output, &result.output};
        if (!writeWaveformPlot(options.plot, heading, top, bottom, error))
            throw CommandError(exitFailure, error);
    }
    printSummary(input, result.output, result.wallSeconds, options.speakers);
    return exitSuccess;
}
} // namespace

int runRender(int& argc, char** argv, const std::vector<std::string>& arguments) {
    RenderOptions options = parseRenderOptions(arguments);
    // Inputs are checked before the host comes up, so that a mistake costs one clear line
    // and no module start-up.
    PlanarAudio decoded;
    std::string error;
    if (!readAudioFile(options.input, decoded, error))
        throw usageError(error);
    SceneDescription description =
        options.scene.empty() ? describeCommandLineScene(options) : readSceneFile(options.scene);
    tavlo_data_set_string(playedSource(description).settings.get(), fileSourcePathKey,
                          options.input.c_str());

    RuntimeOptions runtimeOptions;
    runtimeOptions.safeMode = options.safeMode;
    runtimeOptions.verbose = options.verbose;
    runtimeOptions.sampleRate = options.sampleRate;
    runtimeOptions.speakers = options.speakers;
    ModuleListWatcher watcher; // where the effects' bundles are, for --vst3 NAME
    runtimeOptions.logWatchers.push_back(watcher.watcher());
    AppRuntime runtime(argc, argv, runtimeOptions);
    return runtime.run([&](AppRuntime& running) {
        return renderInRuntime(running, watcher, options, description, decoded);
    });
}

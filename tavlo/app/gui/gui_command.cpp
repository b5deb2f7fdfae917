#include "gui/gui_command.h"

#include <chrono>
#include <filesystem>
#include <future>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <tavlo/frontend-api.h>

#include "app_runtime.h"
#include "app_thread.h"
#include "command_error.h"
#include "file_source.h"
#include "gui/gui_options.h"
#include "gui/host_window.h"
#include "gui/termination_signals.h"
#include "plugin_catalog.h"
#include "scene.h"
#include "vst3_filter_keys.h"

namespace {
constexpr std::chrono::seconds scanTimeout{120};
// Effects release their parts with further deferred deletions; a few rounds settle them.
constexpr int deferredDeleteRounds = 4;

// Command thread: the filter settings of one --vst3, looked up by name when it has no class.
DataRef effectSettings(AppRuntime& runtime, ModuleListWatcher& watcher, const EffectChoice& choice,
                       std::vector<PluginChoice>& catalog) {
    // catalog belongs to the caller and is filled at the first effect given by name, so later
    // names reuse the same list. An effect with a class id skips the catalog altogether.
    DataRef settings = DataRef::created();
    std::string path = choice.bundleOrName, id = choice.classId, name;
    if (id.empty()) {
        if (catalog.empty())
            catalog = readPluginCatalog(runtime, watcher, scanTimeout);
        const PluginChoice effect = findOnePluginNamed(catalog, choice.bundleOrName);
        path = effect.bundlePath;
        id = effect.classId;
        name = effect.label;
    } else {
        // A path ending in a slash has no file name, and its stem would be empty. Stepping to the
        // parent turns /fx/Echo.vst3/ into /fx/Echo.vst3, whose stem Echo becomes the name.
        std::filesystem::path bundle(path);
        if (!bundle.has_filename())
            bundle = bundle.parent_path();
        name = bundle.stem().string();
    }
    tavlo_data_set_string(settings.get(), vst3_filter_keys::kPath, path.c_str());
    tavlo_data_set_string(settings.get(), vst3_filter_keys::kPlugin, id.c_str());
    tavlo_data_set_string(settings.get(), vst3_filter_keys::kName, name.c_str());
    return settings;
}

// Command thread: the first input with a vst3_filter per --vst3; the other inputs plain.
SceneDescription commandLineScene(AppRuntime& runtime, ModuleListWatcher& watcher,
                                  const GuiOptions& options) {
    SceneDescription scene;
    std::vector<PluginChoice> catalog;
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        SourceDescription source;
        source.typeId = fileSourceTypeId;
        std::string stem = std::filesystem::path(options.inputs[i]).stem().string();
        source.name = stem.empty() ? "Input " + std::to_string(i + 1) : stem;
        // Two inputs a/kick.wav and b/kick.wav become "kick" and "kick 2"; the number is the
        // input's place on the command line, not a count of equal names.
        for (const SourceDescription& earlier : scene.sources)
            if (earlier.name == source.name)
                source.name += " " + std::to_string(i + 1);
        source.settings = DataRef::created();
        tavlo_data_set_string(source.settings.get(), fileSourcePathKey, options.inputs[i].c_str());
        if (i == 0) {
            for (size_t e = 0; e < options.effects.size(); ++e) {
                FilterDescription filter;
                filter.typeId = vst3_filter_keys::kFilterType;
                filter.name = "VST3 " + std::to_string(e + 1);
                filter.settings = effectSettings(runtime, watcher, options.effects[e], catalog);
                source.filters.push_back(std::move(filter));
            }
        }
        scene.sources.push_back(std::move(source));
    }
    return scene;
}

int runWindow(AppRuntime& runtime, ModuleListWatcher& watcher, const GuiOptions& options,
              const SceneDescription* sceneFile) {
    ASSERT_APP_THREAD(AppThread::Command);
    SceneDescription commandLine = commandLineScene(runtime, watcher, options);
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> closedFuture = closed->get_future();
    HostWindow* window = nullptr;
    runtime.runOnMainThread([&] {
        HostWindowOptions windowOptions;
        windowOptions.sampleRate = options.sampleRate;
        windowOptions.silentOutput = options.silentOutput;
        windowOptions.openEditor = options.openEditor;
        windowOptions.play = options.play;
        window = new HostWindow(runtime.settings(), windowOptions);
        tavlo_frontend_set_main_window(window);
        window->setClosedHandler([closed] { closed->set_value(); });
        // A signal may still arrive after the window is gone.
        watchTerminationSignals([guarded = QPointer<HostWindow>(window)] {
            if (guarded)
                guarded->closeWithoutAsking(); // a signal asks nothing: the clean exit
        });
        if (sceneFile)
            window->openSceneFile(options.scene);
        if (!commandLine.sources.empty())
            window->loadScene(commandLine, DataRef(), std::string(), false);
        window->show();
    });
    closedFuture.get();
    runtime.runOnMainThread([&] {
        // The effects' deferred deletions first: their editor windows are children of the
        // main window and must go with their effects, not with it.
        for (int round = 0; round < deferredDeleteRounds; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        tavlo_frontend_set_main_window(nullptr);
        delete window;
    });
    return exitSuccess;
}
} // namespace

int runGui(int& argc, char** argv, const std::vector<std::string>& arguments) {
    GuiOptions options = parseGuiOptions(arguments);
    // A scene that cannot be read is a command-line mistake: one line, before the host starts.
    SceneDescription scene;
    if (!options.scene.empty())
        scene = readSceneFile(options.scene);

    RuntimeOptions runtimeOptions;
    runtimeOptions.safeMode = options.safeMode;
    runtimeOptions.verbose = options.verbose;
    runtimeOptions.sampleRate = options.sampleRate;
    runtimeOptions.windowed = true;
    // Declared before runtime, so it is destroyed after it and the log watcher handed over does
    // not dangle while the runtime lives.
    ModuleListWatcher watcher; // where the effects' bundles are, for --vst3 NAME
    runtimeOptions.logWatchers.push_back(watcher.watcher());
    AppRuntime runtime(argc, argv, runtimeOptions);
    // runWindow uses the scene pointer only as a yes or no; the window is given the path in
    // options.scene, not the scene read above.
    return runtime.run([&](AppRuntime& running) {
        return runWindow(running, watcher, options, options.scene.empty() ? nullptr : &scene);
    });
}

#include "plugins_command.h"

#include <algorithm>
#include <cstdio>

#include "app_runtime.h"
#include "argument_reader.h"
#include "command_error.h"
#include "effect_probe.h"
#include "plugin_catalog.h"
#include "speaker_layout_names.h"

namespace {
constexpr std::chrono::seconds scanTimeout{120};

int listPlugins(AppRuntime& runtime, const ScannerTimingWatcher& timing) {
    std::vector<PluginChoice> catalog = readPluginCatalog(runtime, scanTimeout);
    size_t labelWidth = 8;
    for (const PluginChoice& choice : catalog)
        labelWidth = std::max(labelWidth, choice.label.size());
    std::printf("VST3 effects (%zu):\n", catalog.size());
    for (const PluginChoice& choice : catalog) {
        std::printf("  %-*s  %s  %s\n", int(labelWidth), choice.label.c_str(),
                    choice.classId.c_str(),
                    choice.bundlePath.empty() ? "(no path)" : choice.bundlePath.c_str());
        std::printf("  %-*s  runs: %s\n", int(labelWidth), "",
                    describeHowEffectRuns(runtime, choice).c_str());
    }
    std::string line = timing.line();
    std::printf("%s\n", line.empty() ? "(no scanner timing line in the log)" : line.c_str());
    return exitSuccess;
}
} // namespace

int runPlugins(int& argc, char** argv, const std::vector<std::string>& arguments) {
    RuntimeOptions options;
    ArgumentReader reader(arguments);
    while (!reader.atEnd()) {
        std::string option = reader.next();
        if (option == "--verbose") {
            options.verbose = true;
        } else if (option == "--layout") {
            // How the effects run depends on the layout they are loaded at.
            const std::string name = reader.valueOf(option);
            options.speakers = speakerLayoutFromName(name);
            if (options.speakers == TAVLO_SPEAKERS_UNKNOWN)
                throw usageError("unknown layout '" + name + "' (use " + speakerLayoutNameList() +
                                 ")");
        } else
            throw usageError("unknown option '" + option + "' for plugins");
    }
    ScannerTimingWatcher timing;
    options.logWatchers.push_back(timing.watcher());
    AppRuntime runtime(argc, argv, options);
    return runtime.run([&](AppRuntime& running) { return listPlugins(running, timing); });
}

#include "plugins_command.h"

#include <algorithm>
#include <cstdio>

#include "app_runtime.h"
#include "argument_reader.h"
#include "command_error.h"
#include "plugin_catalog.h"

namespace {
constexpr std::chrono::seconds scanTimeout{120};

int listPlugins(AppRuntime& runtime, ModuleListWatcher& watcher, bool rescan) {
    std::vector<PluginChoice> catalog = readPluginCatalog(runtime, watcher, scanTimeout, rescan);
    size_t labelWidth = 8;
    for (const PluginChoice& choice : catalog)
        labelWidth = std::max(labelWidth, printableText(choice.label).size());
    std::printf("VST3 effects (%zu):\n", catalog.size());
    for (const PluginChoice& choice : catalog) {
        std::printf("  %-*s  %s  %s\n", int(labelWidth), printableText(choice.label).c_str(),
                    printableText(choice.classId).c_str(),
                    choice.bundlePath.empty() ? "(no path)"
                                              : printableText(choice.bundlePath).c_str());
    }
    for (const SkippedPlugin& skipped : watcher.skipped())
        std::printf("skipped: %s: %s\n", printableText(skipped.path).c_str(),
                    printableText(skipped.reason).c_str());
    const std::string problem = watcher.scanProblem();
    if (!problem.empty()) {
        // The list above is the last good one; the scan that was asked for did not happen.
        std::fprintf(stderr, "tavlo: the plug-in scan failed (%s); listed the previous list\n",
                     printableText(problem).c_str());
        return exitFailure;
    }
    return exitSuccess;
}
} // namespace

int runPlugins(int& argc, char** argv, const std::vector<std::string>& arguments) {
    RuntimeOptions options;
    bool rescan = false;
    ArgumentReader reader(arguments);
    while (!reader.atEnd()) {
        std::string option = reader.next();
        if (option == "--verbose")
            options.verbose = true;
        else if (option == "--rescan")
            rescan = true;
        else
            throw usageError("unknown option '" + option + "' for plugins");
    }
    ModuleListWatcher watcher;
    options.logWatchers.push_back(watcher.watcher());
    AppRuntime runtime(argc, argv, options);
    return runtime.run([&](AppRuntime& running) { return listPlugins(running, watcher, rescan); });
}

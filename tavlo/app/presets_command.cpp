/*
 * Lists the presets of each effect that matches a name, as text or as one JSON object. runPresets
 * reads the arguments before it starts the runtime, so a mistyped command fails without it, and
 * registers a log watcher that tells where the bundles are. listPresets looks the name up in the
 * catalog read through that watcher, then gathers for each match the preset files on disk and the
 * programs that a loaded instance reports.
 */
#include "presets_command.h"

#include <chrono>
#include <cstdio>

#include "app_runtime.h"
#include "argument_reader.h"
#include "command_error.h"
#include "effect_probe.h"
#include "filter_queries.h"
#include "json_text.h"
#include "plugin_catalog.h"
#include "tavlo/presets/preset_file.h"

namespace {
constexpr std::chrono::seconds scanTimeout{120};

// The effect's own name: the sheet labels an effect of a bundle with several as
// "Name (Bundle)".
std::string effectName(const PluginChoice& choice) {
    // Cuts at the last " (" and only when the label ends in ")", so "Comp (Stereo) (Bundle)" gives
    // "Comp (Stereo)", while a label without such an ending comes back whole.
    const std::string& label = choice.label;
    const size_t open = label.rfind(" (");
    return open != std::string::npos && !label.empty() && label.back() == ')'
               ? label.substr(0, open)
               : label;
}

// --json: {"effects": [{"name": ..., "class_id": ..., "presets": [PATH, ...]}]}
int listPresets(AppRuntime& runtime, ModuleListWatcher& watcher, const std::string& name,
                bool json) {
    std::vector<PluginChoice> matches =
        findPluginsNamed(readPluginCatalog(runtime, watcher, scanTimeout), name);
    if (matches.empty())
        throw usageError("no VST3 effect named '" + name + "' (tavlo plugins lists them)");
    std::string jsonText;
    for (const PluginChoice& effect : matches) {
        // Any vendor's folder of that name; the file's class id says whose it is.
        const std::string folderName = effectName(effect);
        const std::vector<std::string> presets = findPresets("", folderName, effect.classId);
        // The effect's own programs: only a loaded effect can tell them.
        std::vector<std::string> programs;
        {
            // The probe lives in this inner block so that it is gone before the next effect is
            // probed; the program names are copied out first. An effect that does not load adds no
            // programs, and its preset files are still listed.
            EffectProbe probe(runtime, effect.bundlePath, effect.classId, effect.label);
            if (probe.status().loaded)
                for (const EffectProgramListInfo& list : queryPrograms(runtime, probe.filter()))
                    programs.insert(programs.end(), list.programs.begin(), list.programs.end());
        }
        if (json) {
            // A separator goes in front of each object but the first. The text is printed once,
            // after the loop, so that the output is a single JSON value.
            jsonText += std::string(jsonText.empty() ? "" : ", ") +
                        "{\"name\": " + jsonQuoted(effect.label) +
                        ", \"class_id\": " + jsonQuoted(effect.classId) + ", \"programs\": [";
            for (size_t i = 0; i < programs.size(); ++i)
                jsonText += (i ? ", " : "") + jsonQuoted(programs[i]);
            jsonText += "], \"presets\": [";
            for (size_t i = 0; i < presets.size(); ++i)
                jsonText += (i ? ", " : "") + jsonQuoted(presets[i]);
            jsonText += "]}";
            continue;
        }
        std::printf("Presets of %s (%s): %zu\n", effect.label.c_str(), effect.classId.c_str(),
                    presets.size() + programs.size());
        for (const std::string& program : programs)
            std::printf("  %s (the effect's own program; render --program NAME)\n",
                        program.c_str());
        for (const std::string& path : presets)
            std::printf("  %s\n", path.c_str());
        if (presets.empty() && programs.empty()) {
            std::printf("  (none in ~/.vst3/presets/VENDOR/%s, "
                        "/usr/share/vst3/presets/VENDOR/%s or "
                        "/usr/local/share/vst3/presets/VENDOR/%s)\n",
                        folderName.c_str(), folderName.c_str(), folderName.c_str());
        }
    }
    if (json)
        std::printf("{\"effects\": [%s]}\n", jsonText.c_str());
    return exitSuccess;
}
} // namespace

int runPresets(int& argc, char** argv, const std::vector<std::string>& arguments) {
    RuntimeOptions options;
    std::string name;
    bool json = false;
    ArgumentReader reader(arguments);
    while (!reader.atEnd()) {
        if (!reader.nextIsOption()) {
            if (!name.empty())
                throw usageError("presets takes one effect name");
            name = reader.next();
            continue;
        }
        std::string option = reader.next();
        if (option == "--verbose")
            options.verbose = true;
        else if (option == "--json")
            json = true;
        else
            throw usageError("unknown option '" + option + "' for presets");
    }
    if (name.empty())
        throw usageError("presets needs an effect's name: tavlo presets EFFECT");
    // Has to be in the options before the runtime is built from them. Being declared first, it is
    // also destroyed after the runtime.
    ModuleListWatcher watcher; // where the effects' bundles are
    options.logWatchers.push_back(watcher.watcher());
    AppRuntime runtime(argc, argv, options);
    return runtime.run(
        [&](AppRuntime& running) { return listPresets(running, watcher, name, json); });
}

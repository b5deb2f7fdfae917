/*
 * Loads one effect and prints its parameters. The command line becomes a ParamsOptions that names
 * the effect either by its label or by bundle and class id; a label is looked up in the plug-in
 * catalog, which supplies the other two. The effect is then loaded through a probe, its parameters
 * are queried, and they go out as a table or as JSON. The runtime needs its log watchers from the
 * beginning, because the catalog takes bundle paths from logged lines. Problems leave as
 * exceptions, not as return codes.
 */
#include "params_command.h"

#include <cstdio>
#include <filesystem>

#include <tavlo/audio.h>
#include <tavlo/base.h>

#include "app_runtime.h"
#include "argument_reader.h"
#include "command_error.h"
#include "data_ref.h"
#include "effect_probe.h"
#include "plugin_catalog.h"
#include "speaker_layout_names.h"
#include "stderr_to_log.h"

namespace {
// The longest wait for the plug-in list when an effect is given by name. With a bundle and a class
// id the catalog is not read and this plays no part.
constexpr std::chrono::seconds scanTimeout{120};

// After parsing, either name is set and bundle is empty, or bundle and classId are both set and
// name is empty. listParameters() relies on this and tests name alone.
struct ParamsOptions {
    std::string name, bundle, classId;
    tavlo_speaker_layout speakers = TAVLO_SPEAKERS_STEREO;
    uint32_t sampleRate = 48000; // read-only parameters such as a sample rate show this
    bool json = false;
    bool verbose = false;
};

ParamsOptions parseParamsOptions(const std::vector<std::string>& arguments) {
    ParamsOptions options;
    ArgumentReader reader(arguments);
    while (!reader.atEnd()) {
        if (!reader.nextIsOption()) {
            // A second bare word is an error, so that a name of two words typed without quotes is
            // not silently cut to one of them.
            if (!options.name.empty())
                throw usageError("params takes one effect name, not also '" + reader.next() + "'");
            options.name = reader.next();
            continue;
        }
        std::string option = reader.next();
        if (option == "--vst3")
            options.bundle = reader.valueOf(option);
        else if (option == "--class")
            options.classId = reader.valueOf(option);
        else if (option == "--layout") {
            std::string name = reader.valueOf(option);
            options.speakers = speakerLayoutFromName(name);
            // The unknown layout is the lookup's sign of failure, so it must not get past this
            // point as a choice.
            if (options.speakers == TAVLO_SPEAKERS_UNKNOWN)
                throw usageError("unknown layout '" + name + "' (use " + speakerLayoutNameList() +
                                 ")");
        } else if (option == "--rate")
            options.sampleRate = reader.numberOf(option, 8000, 384000);
        else if (option == "--json")
            options.json = true;
        else if (option == "--verbose")
            options.verbose = true;
        else
            throw usageError("unknown option '" + option + "' for params");
    }
    // These checks depend on their order: the conflict is looked for before a bare bundle is
    // turned into a name, and the check for a missing effect comes last, when both fields have
    // their final values.
    if (!options.name.empty() && !options.bundle.empty())
        throw usageError("give an effect's name or --vst3 BUNDLE --class CLASSID, not both");
    // A slash tells a path from a name: "--vst3 Reverb" is looked up as a name, while "--vst3
    // ./Reverb.vst3" stays a path and then needs --class.
    if (options.name.empty() && !options.bundle.empty() && options.classId.empty() &&
        options.bundle.find('/') == std::string::npos) {
        options.name = options.bundle; // --vst3 NAME, as render takes it
        options.bundle.clear();
    }
    if (!options.bundle.empty() && options.classId.empty())
        throw usageError("--vst3 BUNDLE needs --class CLASSID");
    if (options.bundle.empty() && options.name.empty())
        throw usageError("params needs an effect: tavlo params NAME, or --vst3 BUNDLE --class ID");
    return options;
}

// Joins the names of the flags that are set, so an automatable list parameter gives
// "automatable,list". With none set it gives "-", which keeps the column visibly filled.
std::string flagsText(const EffectParameter& parameter) {
    std::string flags;
    auto add = [&flags](bool on, const char* name) {
        if (on)
            flags += (flags.empty() ? "" : ",") + std::string(name);
    };
    add(parameter.automatable, "automatable");
    add(parameter.readOnly, "read-only");
    add(parameter.bypass, "bypass");
    add(parameter.hidden, "hidden");
    add(parameter.isList, "list");
    return flags.empty() ? "-" : flags;
}

void printTable(const std::string& effect, const std::vector<EffectParameter>& parameters) {
    std::printf("Parameters of %s (%zu):\n", effect.c_str(), parameters.size());
    std::printf("  %-10s %-24s %-8s %-14s %-14s %-22s %-5s %s\n", "id", "title", "units", "default",
                "current", "range", "steps", "flags");
    for (const EffectParameter& p : parameters) {
        // A %g number takes at most 13 characters ("-1.79769e+308"), so two of them with " .. "
        // between fit well within 64.
        char range[64];
        std::snprintf(range, sizeof(range), "%g .. %g", p.minimum, p.maximum);
        std::printf("  %-10lld %-24s %-8s %-14s %-14s %-22s %-5lld %s\n", p.id, p.title.c_str(),
                    p.units.empty() ? "-" : p.units.c_str(), p.defaultText.c_str(),
                    p.currentText.c_str(), range, p.stepCount, flagsText(p).c_str());
        // A list parameter's entries follow on lines of their own under it, each with the plain
        // value that selects it.
        for (const ListEntry& entry : p.entries)
            std::printf("  %-10s   %g = %s\n", "", entry.value, entry.text.c_str());
    }
}

// Builds the document from nested objects and arrays. The objects are held by DataRef, but the
// arrays are raw pointers: each is released by hand, and only after it has been attached to its
// parent.
void printJson(const std::string& effect, const std::vector<EffectParameter>& parameters) {
    DataRef document = DataRef::created();
    tavlo_data_set_string(document.get(), "effect", effect.c_str());
    tavlo_data_array_t* list = tavlo_data_array_create();
    for (const EffectParameter& p : parameters) {
        DataRef item = DataRef::created();
        tavlo_data_t* i = item.get();
        tavlo_data_set_int(i, "id", p.id);
        tavlo_data_set_string(i, "title", p.title.c_str());
        tavlo_data_set_string(i, "units", p.units.c_str());
        tavlo_data_set_double(i, "default", p.defaultValue);
        tavlo_data_set_string(i, "default_text", p.defaultText.c_str());
        tavlo_data_set_double(i, "current", p.currentValue);
        tavlo_data_set_string(i, "current_text", p.currentText.c_str());
        tavlo_data_set_double(i, "min", p.minimum);
        tavlo_data_set_double(i, "max", p.maximum);
        tavlo_data_set_int(i, "step_count", p.stepCount);
        tavlo_data_set_bool(i, "automatable", p.automatable);
        tavlo_data_set_bool(i, "read_only", p.readOnly);
        tavlo_data_set_bool(i, "bypass", p.bypass);
        tavlo_data_set_bool(i, "hidden", p.hidden);
        tavlo_data_set_bool(i, "is_list", p.isList);
        // The "entries" key exists only for list parameters, so a reader of the JSON has to look
        // at "is_list" or test for the key.
        if (p.isList) {
            tavlo_data_array_t* entries = tavlo_data_array_create();
            for (const ListEntry& entry : p.entries) {
                DataRef e = DataRef::created();
                tavlo_data_set_double(e.get(), "value", entry.value);
                tavlo_data_set_string(e.get(), "text", entry.text.c_str());
                tavlo_data_array_push_back(entries, e.get());
            }
            tavlo_data_set_array(i, "entries", entries);
            tavlo_data_array_release(entries);
        }
        tavlo_data_array_push_back(list, i);
    }
    tavlo_data_set_array(document.get(), "parameters", list);
    tavlo_data_array_release(list);
    // The text is this function's to free, with the library's own tavlo_free(). When there is
    // none, an empty object is printed so that the output is still JSON.
    char* json = tavlo_data_get_json(document.get());
    std::fputs(json ? json : "{}\n", stdout);
    tavlo_free(json);
}

// The list says the effect takes neither the layout nor mono (for linked instances): told
// without loading it. CommandError (exit 1) then.
void refuseListedLayout(const ListedEffect& listed, const std::string& label,
                        tavlo_speaker_layout speakers) {
    const int channels = static_cast<int>(tavlo_speaker_layout_channels(speakers));
    // An effect that was not probed, or whose probe failed, says nothing about layouts here, so
    // the real load decides. The text compared is the one ListedEffect::howItRuns() returns:
    // rewording it there without changing it here would turn this check off.
    if (!listed.probed || !listed.probeError.empty() ||
        listed.howItRuns(channels) != "does not load")
        return;
    std::string taken;
    for (const ListedLayout& layout : listed.layouts) {
        // The list knows layouts by channel count, while --layout takes names, so each count is
        // turned back into a layout to name it.
        const tavlo_speaker_layout named =
            tavlo_speaker_layout_for_channels(static_cast<uint32_t>(layout.hostChannels));
        taken += (taken.empty() ? "" : ", ") + speakerLayoutName(named);
    }
    throw CommandError(
        exitFailure,
        "the effect " + label + " does not take the " + speakerLayoutName(speakers) + " layout" +
            (taken.empty() ? std::string(" (nor any other)") : " (try --layout " + taken + ")"));
}

int listParameters(AppRuntime& runtime, ModuleListWatcher& watcher, const ParamsOptions& options,
                   const EffectLoadLog& log) {
    std::string bundle = options.bundle, classId = options.classId, label;
    // A name gives bundle, class id and label through the catalog, and the listed layouts can
    // refuse before anything is loaded. Otherwise the label comes from the path: "/fx/Reverb.vst3"
    // gives "Reverb".
    if (!options.name.empty()) {
        const PluginChoice effect =
            findOnePluginNamed(readPluginCatalog(runtime, watcher, scanTimeout), options.name);
        bundle = effect.bundlePath;
        classId = effect.classId;
        label = effect.label;
        refuseListedLayout(readListedEffect(runtime, effect), label, options.speakers);
    } else {
        label = std::filesystem::path(bundle).stem().string();
    }
    // Before the probe, so that it ends after the effect has been unloaded again.
    const StderrToLog quietEffect(!options.verbose);
    EffectProbe probe(runtime, bundle, classId, label);
    if (!probe.status().loaded) {
        // The hint depends on the words "speaker layout" in the failure text. It proposes stereo
        // when mono was asked for, and mono for any other layout.
        std::string reason = probe.failure(log);
        // The other common layout: the one given is the one the buses refused.
        if (reason.find("speaker layout") != std::string::npos)
            reason += std::string(" (its buses may take another layout: try --layout ") +
                      (options.speakers == TAVLO_SPEAKERS_MONO ? "stereo" : "mono") + ")";
        throw CommandError(exitFailure, "the effect " + label + " did not load: " + reason);
    }
    probe.settle(tavlo_speaker_layout_channels(options.speakers));
    // The heading shows the name the loaded effect reports, which can differ from what was typed,
    // for example in case.
    const std::string effect = probe.status().name;
    std::vector<EffectParameter> parameters = queryParameters(runtime, probe.filter());
    if (options.json)
        printJson(effect, parameters);
    else
        printTable(effect, parameters);
    return exitSuccess;
}
} // namespace

int runParams(int& argc, char** argv, const std::vector<std::string>& arguments) {
    ParamsOptions options = parseParamsOptions(arguments);
    // log and watcher are declared before the runtime, so they are destroyed after it. Their
    // callbacks have to be in the options before the runtime is constructed from those.
    EffectLoadLog log;
    RuntimeOptions runtimeOptions;
    runtimeOptions.verbose = options.verbose;
    runtimeOptions.speakers = options.speakers;
    runtimeOptions.sampleRate = options.sampleRate;
    runtimeOptions.logWatchers.push_back(log.watcher());
    ModuleListWatcher watcher; // where the effects' bundles are, for an effect's name
    runtimeOptions.logWatchers.push_back(watcher.watcher());
    AppRuntime runtime(argc, argv, runtimeOptions);
    // run() passes the runtime alone, so the lambda brings the rest. It captures by reference,
    // which holds because run() returns the exit code while these locals still exist.
    return runtime.run(
        [&](AppRuntime& running) { return listParameters(running, watcher, options, log); });
}

/*
 * Lists the effects of the catalog together with what loading each one reveals at the chosen
 * speaker layout. runPlugins reads the options, hooks two log watchers into the runtime options
 * and starts the runtime, which runs listPlugins. That function builds the rows, taking vendor and
 * category from the bundle's class info and channels, latency and run mode from a probe, and
 * passes them to the table or the JSON printer. Nothing is printed until the last row is complete.
 * A failed scan changes the exit code only after the list has been printed.
 */
#include "plugins_command.h"

#include <algorithm>
#include <cstdio>

#include <tavlo/base.h>

#include "app_runtime.h"
#include "argument_reader.h"
#include "command_error.h"
#include "data_ref.h"
#include "effect_probe.h"
#include "plugin_catalog.h"
#include "speaker_layout_names.h"

namespace {
constexpr std::chrono::seconds scanTimeout{120};

// One effect of the list with what its factory and loading it at the output layout tell.
struct EffectRow {
    PluginChoice choice;
    std::string vendor, category;
    // Stays as initialized when the choice has no bundle path, since no probe is made then.
    EffectStatus status;
    std::string failure; // why it did not load
    std::string runs;    // how the module runs it: one instance, linked mono instances, ...
};

// An effect with two main inputs, two main outputs and a one-channel side-chain gives "2in/2out
// +sc1"; the last part is left out when there are no side-chain channels.
std::string layoutText(const EffectRow& row) {
    if (!row.status.loaded)
        return "does not load";
    std::string text = std::to_string(row.status.mainInputChannels) + "in/" +
                       std::to_string(row.status.mainOutputChannels) + "out";
    if (row.status.sidechainChannels > 0)
        text += " +sc" + std::to_string(row.status.sidechainChannels);
    return text;
}

void printTable(const std::vector<EffectRow>& rows, const std::vector<SkippedPlugin>& skipped) {
    // The starting widths are minimums that hold even for an empty list. The loop measures the
    // escaped text, not the raw one, because escaping lengthens it: a tab becomes the two
    // characters \t.
    size_t labelWidth = 8, vendorWidth = 6, categoryWidth = 8;
    for (const EffectRow& row : rows) {
        labelWidth = std::max(labelWidth, printableText(row.choice.label).size());
        vendorWidth = std::max(vendorWidth, printableText(row.vendor).size());
        categoryWidth = std::max(categoryWidth, printableText(row.category).size());
    }
    std::printf("VST3 effects (%zu):\n", rows.size());
    for (const EffectRow& row : rows) {
        // The strings printableText returns are temporaries that live until the whole printf call
        // ends, so their c_str() pointers stay valid while it prints. Only the label, vendor and
        // category columns are padded to measured widths.
        std::printf(
            "  %-*s  %s  %-*s  %-*s  %-18s  %s\n", int(labelWidth),
            printableText(row.choice.label).c_str(), printableText(row.choice.classId).c_str(),
            int(vendorWidth), row.vendor.empty() ? "-" : printableText(row.vendor).c_str(),
            int(categoryWidth), row.category.empty() ? "-" : printableText(row.category).c_str(),
            layoutText(row).c_str(),
            row.choice.bundlePath.empty() ? "(no path)"
                                          : printableText(row.choice.bundlePath).c_str());
        // The empty string padded to the label width puts "runs:" under the class id column of the
        // line above.
        std::printf("  %-*s  runs: %s\n", int(labelWidth), "", printableText(row.runs).c_str());
    }
    for (const SkippedPlugin& bundle : skipped)
        std::printf("skipped: %s: %s\n", printableText(bundle.path).c_str(),
                    printableText(bundle.reason).c_str());
}

// Strings go in as they are, without printableText. Channel counts and latency appear only for an
// effect that loaded; the others carry load_error instead, so a reader should test "loads" first.
void printJson(const std::vector<EffectRow>& rows, const std::vector<SkippedPlugin>& skipped) {
    DataRef document = DataRef::created();
    tavlo_data_array_t* list = tavlo_data_array_create();
    for (const EffectRow& row : rows) {
        DataRef item = DataRef::created();
        tavlo_data_t* i = item.get();
        tavlo_data_set_string(i, "name", row.choice.label.c_str());
        tavlo_data_set_string(i, "class_id", row.choice.classId.c_str());
        tavlo_data_set_string(i, "path", row.choice.bundlePath.c_str());
        tavlo_data_set_string(i, "vendor", row.vendor.c_str());
        tavlo_data_set_string(i, "category", row.category.c_str());
        tavlo_data_set_bool(i, "loads", row.status.loaded);
        tavlo_data_set_string(i, "runs", row.runs.c_str());
        if (row.status.loaded) {
            tavlo_data_set_int(i, "main_input_channels", row.status.mainInputChannels);
            tavlo_data_set_int(i, "main_output_channels", row.status.mainOutputChannels);
            tavlo_data_set_int(i, "sidechain_channels", row.status.sidechainChannels);
            tavlo_data_set_int(i, "latency_samples", row.status.latencySamples);
        } else {
            tavlo_data_set_string(i, "load_error", row.failure.c_str());
        }
        tavlo_data_array_push_back(list, i);
    }
    tavlo_data_set_array(document.get(), "plugins", list);
    // Gives up this function's own reference once the list is set in the document; the same is
    // done for the skipped bundles below.
    tavlo_data_array_release(list);
    tavlo_data_array_t* given = tavlo_data_array_create();
    for (const SkippedPlugin& bundle : skipped) {
        DataRef item = DataRef::created();
        tavlo_data_set_string(item.get(), "path", bundle.path.c_str());
        tavlo_data_set_string(item.get(), "reason", bundle.reason.c_str());
        tavlo_data_array_push_back(given, item.get());
    }
    tavlo_data_set_array(document.get(), "skipped", given);
    tavlo_data_array_release(given);
    char* json = tavlo_data_get_json(document.get());
    // Without a JSON text an empty object is printed, so the output still parses.
    std::fputs(json ? json : "{}\n", stdout);
    tavlo_free(json);
}

int listPlugins(AppRuntime& runtime, ModuleListWatcher& watcher, const EffectLoadLog& loadLog,
                bool json, bool rescan) {
    std::vector<EffectRow> rows;
    for (const PluginChoice& choice : readPluginCatalog(runtime, watcher, scanTimeout, rescan)) {
        // The last value fills runs: "no path" remains for a choice whose bundle the log did not
        // name, and howItRuns replaces it for the others.
        EffectRow row{choice, {}, {}, {}, {}, "no path"};
        if (!choice.bundlePath.empty()) {
            queryClassInfo(runtime, choice.bundlePath, choice.classId, row.vendor, row.category);
            // The probe lives for one pass of the loop, so each effect is let go before the next
            // is loaded. Everything the row needs from it must be copied inside this block.
            EffectProbe probe(runtime, choice.bundlePath, choice.classId, choice.label);
            row.status = probe.status();
            if (!row.status.loaded)
                row.failure = probe.failure(loadLog);
            row.runs = probe.howItRuns();
        }
        rows.push_back(std::move(row));
    }
    if (json)
        printJson(rows, watcher.skipped());
    else
        printTable(rows, watcher.skipped());
    // Asked only now, so that the list is printed even when the scan failed; the message goes to
    // standard error and leaves the JSON on standard output intact.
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
    bool json = false;
    bool rescan = false;
    ArgumentReader reader(arguments);
    while (!reader.atEnd()) {
        std::string option = reader.next();
        if (option == "--verbose") {
            options.verbose = true;
        } else if (option == "--layout") {
            // How the effects run depends on the layout they are loaded at.
            const std::string name = reader.valueOf(option);
            options.speakers = speakerLayoutFromName(name);
            // An unknown layout name comes back as this value, which is why it cannot be chosen as
            // a layout.
            if (options.speakers == TAVLO_SPEAKERS_UNKNOWN)
                throw usageError("unknown layout '" + name + "' (use " + speakerLayoutNameList() +
                                 ")");
        } else if (option == "--json") {
            json = true;
        } else if (option == "--rescan") {
            rescan = true;
        } else
            throw usageError("unknown option '" + option + "' for plugins");
    }
    // Both watchers are declared before the runtime and so destroyed after it. They must be in the
    // options before the runtime is constructed, as the scan they listen to starts while the
    // modules load.
    ModuleListWatcher watcher;
    EffectLoadLog loadLog;
    options.logWatchers.push_back(watcher.watcher());
    options.logWatchers.push_back(loadLog.watcher());
    AppRuntime runtime(argc, argv, options);
    return runtime.run(
        [&](AppRuntime& running) { return listPlugins(running, watcher, loadLog, json, rescan); });
}

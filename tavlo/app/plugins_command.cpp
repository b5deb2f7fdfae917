/*
 * Prints the VST3 effects on stdout as a table or as JSON, and turns scan trouble into the exit
 * code. Options are parsed first, then a log watcher is registered, then the runtime starts,
 * because the scan logs while the modules load. Inside the runtime each catalog choice becomes a
 * row, joined with the module's record of it at the chosen channel count. Both printers read the
 * same rows and share the helpers that decide whether an effect loads and with which channels.
 * Save and scan problems are looked at after printing, so the rows appear even when the command
 * then fails.
 */
#include "plugins_command.h"

#include <algorithm>
#include <cstdio>

#include <tavlo/audio.h>
#include <tavlo/base.h>

#include "app_runtime.h"
#include "argument_reader.h"
#include "command_error.h"
#include "data_ref.h"
#include "plugin_catalog.h"
#include "speaker_layout_names.h"

namespace {
// readPluginCatalog throws a CommandError once the scan outlasts these two minutes.
constexpr std::chrono::seconds scanTimeout{120};

// One effect of the list with what the list says about it at the output layout.
struct EffectRow {
    PluginChoice choice;
    // Stays default, with probed false, for a choice without a bundle path.
    ListedEffect listed;
    // Channel count of the output layout; runs and the channels shown are both looked up at it.
    int hostChannels = 2;
    std::string runs; // how the module runs it: one instance, linked mono instances, ...
};

// The last test compares with the exact words howItRuns gives, so a change of wording there must
// be made here too. It catches an effect that was set up without error but refuses this row's
// channel count.
bool loads(const EffectRow& row) {
    return row.listed.probed && row.listed.probeError.empty() && row.runs != "does not load";
}

// The main bus channels the effect runs with at the output layout (a linked mono instance
// per channel counts as the layout's channels).
void channelsOf(const EffectRow& row, int& input, int& output) {
    // An entry for exactly this count gives the bus widths: at hostChannels 2, an entry with 1
    // input and 2 outputs yields 1 and 2. Without an entry, linked mono instances are assumed, so
    // 6 host channels yield 6 and 6. Callers check loads() first, since a refused layout would
    // land in the fallback too.
    if (const ListedLayout* layout = row.listed.acceptedAt(row.hostChannels)) {
        input = layout->inputChannels;
        output = layout->outputChannels;
    } else {
        input = output = row.hostChannels;
    }
}

std::string layoutText(const EffectRow& row) {
    // Tested before loads(), which is false for an unprobed effect too and would label it as not
    // loading.
    if (!row.listed.probed)
        return "not probed";
    if (!loads(row))
        return "does not load";
    int input = 0, output = 0;
    channelsOf(row, input, output);
    // With 2 inputs, 2 outputs and 2 sidechain channels the text becomes "2in/2out +sc2"; without
    // a sidechain it ends after "out".
    std::string text = std::to_string(input) + "in/" + std::to_string(output) + "out";
    if (row.listed.sidechainChannels > 0)
        text += " +sc" + std::to_string(row.listed.sidechainChannels);
    return text;
}

void printTable(const std::vector<EffectRow>& rows, const std::vector<SkippedPlugin>& skipped) {
    // These are the least widths. Longer text widens its column, measured in the printableText
    // form because that is what gets printed: a tab counts as two characters there.
    size_t labelWidth = 8, vendorWidth = 6, categoryWidth = 8;
    for (const EffectRow& row : rows) {
        labelWidth = std::max(labelWidth, printableText(row.choice.label).size());
        vendorWidth = std::max(vendorWidth, printableText(row.listed.vendor).size());
        categoryWidth = std::max(categoryWidth, printableText(row.listed.subCategories).size());
    }
    std::printf("VST3 effects (%zu):\n", rows.size());
    for (const EffectRow& row : rows) {
        // A * width is read as an int, hence the casts from size_t. The printableText temporaries
        // live until the whole printf call ends, so their c_str() pointers stay valid. A layout
        // text over 18 characters pushes the path right instead of being cut.
        std::printf("  %-*s  %s  %-*s  %-*s  %-18s  %s\n", int(labelWidth),
                    printableText(row.choice.label).c_str(),
                    printableText(row.choice.classId).c_str(), int(vendorWidth),
                    row.listed.vendor.empty() ? "-" : printableText(row.listed.vendor).c_str(),
                    int(categoryWidth),
                    row.listed.subCategories.empty()
                        ? "-"
                        : printableText(row.listed.subCategories).c_str(),
                    layoutText(row).c_str(),
                    row.choice.bundlePath.empty() ? "(no path)"
                                                  : printableText(row.choice.bundlePath).c_str());
        // The empty string padded to the label width puts this text under the class id column.
        std::printf("  %-*s  runs: %s\n", int(labelWidth), "", printableText(row.runs).c_str());
    }
    for (const SkippedPlugin& bundle : skipped)
        std::printf("skipped: %s: %s\n", printableText(bundle.path).c_str(),
                    printableText(bundle.reason).c_str());
}

void printJson(const std::vector<EffectRow>& rows, const std::vector<SkippedPlugin>& skipped) {
    DataRef document = DataRef::created();
    tavlo_data_array_t* list = tavlo_data_array_create();
    for (const EffectRow& row : rows) {
        DataRef item = DataRef::created();
        tavlo_data_t* i = item.get();
        // Strings go in without printableText, unlike in the table, so paths keep single
        // backslashes.
        tavlo_data_set_string(i, "name", row.choice.label.c_str());
        tavlo_data_set_string(i, "class_id", row.choice.classId.c_str());
        tavlo_data_set_string(i, "path", row.choice.bundlePath.c_str());
        tavlo_data_set_string(i, "vendor", row.listed.vendor.c_str());
        tavlo_data_set_string(i, "category", row.listed.subCategories.c_str());
        tavlo_data_set_bool(i, "probed", row.listed.probed);
        tavlo_data_set_bool(i, "loads", loads(row));
        tavlo_data_set_string(i, "runs", row.runs.c_str());
        // Channel and latency keys exist only for an effect that loads, and load_error only for a
        // probed one that does not. An unprobed effect gets neither, so an absent key is not to be
        // read as zero.
        if (loads(row)) {
            int input = 0, output = 0;
            channelsOf(row, input, output);
            tavlo_data_set_int(i, "main_input_channels", input);
            tavlo_data_set_int(i, "main_output_channels", output);
            tavlo_data_set_int(i, "sidechain_channels", row.listed.sidechainChannels);
            tavlo_data_set_int(i, "latency_samples", row.listed.latencySamples);
        } else if (row.listed.probed) {
            // An empty probeError here means loads() failed on the layout test alone.
            tavlo_data_set_string(i, "load_error",
                                  row.listed.probeError.empty() ? "the output layout is refused"
                                                                : row.listed.probeError.c_str());
        }
        // These facts do not depend on the chosen layout, so an effect that refuses it still
        // reports them, along with the layouts it does accept.
        if (row.listed.probed) {
            tavlo_data_set_bool(i, "has_editor", row.listed.hasEditor);
            tavlo_data_set_int(i, "parameter_count", row.listed.parameterCount);
            tavlo_data_set_int(i, "program_count", row.listed.programCount);
            tavlo_data_set_int(i, "fixed_block_frames", row.listed.fixedBlockFrames);
            tavlo_data_array_t* layouts = tavlo_data_array_create();
            for (const ListedLayout& layout : row.listed.layouts) {
                DataRef accepted = DataRef::created();
                tavlo_data_set_int(accepted.get(), "host_channels", layout.hostChannels);
                tavlo_data_set_int(accepted.get(), "input_channels", layout.inputChannels);
                tavlo_data_set_int(accepted.get(), "output_channels", layout.outputChannels);
                tavlo_data_array_push_back(layouts, accepted.get());
            }
            tavlo_data_set_array(i, "layouts", layouts);
            // Gives up the reference from tavlo_data_array_create; the item holds the array from
            // the set call on.
            tavlo_data_array_release(layouts);
        }
        tavlo_data_array_push_back(list, i);
    }
    tavlo_data_set_array(document.get(), "plugins", list);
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
    std::fputs(json ? json : "{}\n", stdout);
    tavlo_free(json);
}

// Everything comes from the module's list: no effect is loaded, so listing costs what reading
// the list costs, and no effect's code runs in this process.
int listPlugins(AppRuntime& runtime, ModuleListWatcher& watcher, int hostChannels, bool json,
                bool rescan) {
    std::vector<EffectRow> rows;
    for (const PluginChoice& choice : readPluginCatalog(runtime, watcher, scanTimeout, rescan)) {
        // Without a bundle path the module is not asked about the effect: runs keeps "no path" and
        // the row shows as not probed.
        EffectRow row{choice, {}, hostChannels, "no path"};
        if (!choice.bundlePath.empty()) {
            row.listed = readListedEffect(runtime, choice);
            row.runs = row.listed.howItRuns(hostChannels);
        }
        rows.push_back(std::move(row));
    }
    // The skipped bundles are fetched only now, after readPluginCatalog has waited for the scan to
    // end.
    if (json)
        printJson(rows, watcher.skipped());
    else
        printTable(rows, watcher.skipped());
    // Messages go to stderr, so they never mix with JSON on stdout. A save problem returns before
    // the scan problem is looked at, so at most one of the two is reported.
    const std::string unsaved = watcher.unsavedProblem();
    if (!unsaved.empty()) {
        // The effects above are this scan's, but the next start scans again.
        std::fprintf(stderr, "tavlo: %s; the effects listed are used for this run only\n",
                     printableText(unsaved).c_str());
        return exitFailure;
    }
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
            // A repeated --layout replaces the earlier one. An unknown name is refused here,
            // before the runtime starts.
            options.speakers = speakerLayoutFromName(name);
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
    // Declared before the runtime so that it is destroyed after it, and registered in options
    // before the runtime is constructed; a watcher added later would miss lines logged during the
    // module load.
    ModuleListWatcher watcher;
    options.logWatchers.push_back(watcher.watcher());
    // Computed after parsing, since --layout may have replaced the default speakers.
    const int hostChannels = static_cast<int>(tavlo_speaker_layout_channels(options.speakers));
    AppRuntime runtime(argc, argv, options);
    return runtime.run([&](AppRuntime& running) {
        return listPlugins(running, watcher, hostChannels, json, rescan);
    });
}

/*
 * Turns the words after `tavlo render` into a RenderOptions, and later turns each filter request
 * into the settings its filter starts with. Parsing is one pass from left to right in which
 * position matters: options that configure a filter act on the last entry of options.filters, so
 * what precedes them decides where they land. Rules that need the whole line, such as which
 * options exclude each other, are checked once the pass is over. Problems found here are thrown as
 * usage errors, so a caller that gets a result back has one that passed those checks, unless help
 * is set.
 */
#include "render_options.h"

#include <filesystem>

#include "argument_reader.h"
#include "command_error.h"
#include "speaker_layout_names.h"
#include "vst3_filter_keys.h"

namespace {
// Tells a path from an effect's name by the text alone, without touching the disk: "fx/Reverb" and
// "Reverb.vst3" count as bundles, "Reverb" as a name. Empty text gives false, which lets a filter
// without --vst3 pass the bundle check in checkRequests.
bool looksLikeBundle(const std::string& text) {
    return text.find('/') != std::string::npos ||
           std::filesystem::path(text).extension() == ".vst3";
}

// The filter --vst3 configures: the last one when --filter vst3_filter added it without an
// effect yet, else a new one.
FilterRequest& filterForEffect(RenderOptions& options) {
    // `--filter vst3_filter --vst3 X` gives one filter, while `--filter vst3_filter --set a=b
    // --vst3 X` gives two, because a filter that already has its own settings or parameters is
    // left as it is. A second --vst3 also starts a new filter. The reference returned is good only
    // until options.filters grows again, so use it at once.
    if (!options.filters.empty()) {
        FilterRequest& last = options.filters.back();
        if (last.type == vst3_filter_keys::kFilterType && !last.choosesEffect() &&
            last.settings.empty() && last.params.empty())
            return last;
    }
    return options.filters.emplace_back();
}

// Runs after the whole line is read, because --class comes after its --vst3 and a request is
// incomplete until then.
void checkRequests(const RenderOptions& options) {
    for (const FilterRequest& filter : options.filters) {
        if (!filter.vst3Class.empty() && filter.vst3Bundle.empty())
            throw usageError("option --class CLASSID needs --vst3 BUNDLE before it");
        if (looksLikeBundle(filter.vst3Bundle) && filter.vst3Class.empty())
            throw usageError("--vst3 " + filter.vst3Bundle +
                             " needs --class CLASSID (or give an effect's name)");
        // Parsing attaches --param and --class to the last filter whatever its type, so the
        // mismatch is caught here. Plain --set pairs are not part of the test, since a filter of
        // another type may have settings too.
        if (filter.type != vst3_filter_keys::kFilterType &&
            (filter.choosesEffect() || !filter.params.empty() || !filter.preset.empty() ||
             !filter.program.empty()))
            throw usageError("--vst3 and --param configure a vst3_filter, not a " + filter.type);
    }
}
// --preset FILE and --program NAME (for the preceding --vst3) and --save-preset FILE; false
// for other options.
bool readPresetOption(ArgumentReader& reader, const std::string& option, RenderOptions& options) {
    // The caller has already taken the option's name from the reader, so true means the value was
    // consumed as well, and false means nothing more was read and the caller may go on comparing
    // the name.
    if (option == "--preset") {
        if (options.filters.empty() || !options.filters.back().choosesEffect())
            throw usageError("--preset FILE belongs to the effect of a preceding --vst3");
        options.filters.back().preset = reader.valueOf(option);
        return true;
    }
    if (option == "--program") {
        if (options.filters.empty() || !options.filters.back().choosesEffect())
            throw usageError("--program NAME belongs to the effect of a preceding --vst3");
        options.filters.back().program = reader.valueOf(option);
        return true;
    }
    // Unlike the two options above, this one belongs to the whole render and needs no filter
    // before it.
    if (option == "--save-preset") {
        options.savePreset = reader.valueOf(option);
        return true;
    }
    return false;
}
} // namespace

// Splits at the first '=', so "a=b=c" gives the key "a" and the value "b=c". "a=" is accepted with
// an empty value, while "=b" and "a" are refused.
std::pair<std::string, std::string> splitAssignment(const std::string& option,
                                                    const std::string& text) {
    size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw usageError("option " + option + " needs KEY=VALUE, not '" + text + "'");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

RenderOptions parseRenderOptions(const std::vector<std::string>& arguments) {
    RenderOptions options;
    std::vector<std::string> positional;
    ArgumentReader reader(arguments);
    while (!reader.atEnd()) {
        if (!reader.nextIsOption()) {
            positional.push_back(reader.next());
            continue;
        }
        std::string option = reader.next();
        // Returns before the checks at the end, so `--help` works without any files. Options to
        // its left have already been parsed and can still throw.
        if (option == "--help") {
            options.help = true;
            return options;
        } else if (option == "--rate") {
            options.sampleRate = reader.numberOf(option, 8000, 384000);
            options.rateGiven = true;
        } else if (option == "--layout") {
            std::string name = reader.valueOf(option);
            options.speakers = speakerLayoutFromName(name);
            if (options.speakers == TAVLO_SPEAKERS_UNKNOWN)
                throw usageError("unknown layout '" + name + "' (use " + speakerLayoutNameList() +
                                 ")");
            options.layoutGiven = true;
        } else if (option == "--packet") {
            options.packetFrames = reader.numberOf(option, 1, 1 << 20);
        } else if (option == "--filter") {
            options.filters.emplace_back().type = reader.valueOf(option);
        } else if (option == "--set") {
            // The same option means two things by position: in `--set a=1 --vst3 X --set b=2`, a
            // goes to every filter and b to X alone.
            auto setting = splitAssignment(option, reader.valueOf(option));
            if (options.filters.empty())
                options.sharedSettings.push_back(std::move(setting));
            else
                options.filters.back().settings.push_back(std::move(setting));
        } else if (option == "--param") {
            // There is no shared list for parameters, so one without a filter before it has
            // nowhere to go.
            auto param = splitAssignment(option, reader.valueOf(option));
            if (options.filters.empty())
                throw usageError("option --param needs a --vst3 before it: it sets a parameter "
                                 "of that filter's effect");
            options.filters.back().params.push_back(std::move(param));
        } else if (option == "--vst3") {
            filterForEffect(options).vst3Bundle = reader.valueOf(option);
        } else if (option == "--class") {
            std::string classId = reader.valueOf(option);
            if (options.filters.empty())
                throw usageError("option --class CLASSID needs --vst3 BUNDLE before it");
            options.filters.back().vst3Class = classId;
        } else if (option == "--sidechain") {
            options.sidechain = reader.valueOf(option);
        } else if (option == "--preroll") {
            options.prerollSeconds = reader.positiveDecimalOf(option, 60.0);
        } else if (option == "--keep-latency") {
            options.keepLatency = true;
        } else if (option == "--scene") {
            options.scene = reader.valueOf(option);
        } else if (option == "--save-scene") {
            options.saveScene = reader.valueOf(option);
        } else if (readPresetOption(reader, option, options)) {
        } else if (option == "--plot") {
            options.plot = reader.valueOf(option);
        } else if (option == "--out-dir") {
            options.outDir = reader.valueOf(option);
        } else if (option == "--jobs") {
            options.jobs = reader.numberOf(option, 1, 1024);
        } else if (option == "--json") {
            options.json = true;
        } else if (option == "--progress") {
            options.progress = true;
        } else if (option == "--safe-mode") {
            options.safeMode = true;
        } else if (option == "--verbose") {
            options.verbose = true;
        } else {
            throw usageError("unknown option '" + option +
                             "' for render (see tavlo render --help)");
        }
    }
    // With --out-dir only inputs is filled, and input and output stay empty; otherwise it is the
    // other way round.
    if (!options.outDir.empty()) {
        if (positional.empty())
            throw usageError("render --out-dir needs at least one input file");
        // One file per output option, but many renders: they would all write it.
        for (const auto& [value, name] : {std::pair{&options.plot, "--plot"},
                                          {&options.saveScene, "--save-scene"},
                                          {&options.savePreset, "--save-preset"}})
            if (!value->empty())
                throw usageError(std::string(name) + " names one file; it does not combine "
                                                     "with --out-dir");
        options.inputs = positional;
    } else {
        // The default 0 doubles as "not given", so even `--jobs 1` is refused here.
        if (options.jobs != 0)
            throw usageError("--jobs needs --out-dir (one render runs one job)");
        if (positional.size() != 2)
            throw usageError(
                "render needs an input and an output file: tavlo render IN.wav OUT.wav "
                "(or IN... --out-dir DIR)");
        options.input = positional[0];
        options.output = positional[1];
    }

    // Looking at these two lists is enough: --param, --class, --preset and --program are refused
    // during parsing unless a filter exists.
    bool chainFromCommandLine = !options.filters.empty() || !options.sharedSettings.empty();
    if (!options.scene.empty() && chainFromCommandLine)
        throw usageError("--scene restores the filters; it does not combine with --filter, "
                         "--set, --param or --vst3");
    // `--set a=1` alone leaves filters empty, so one default vst3_filter is added to carry the
    // shared settings.
    if (options.filters.empty() && chainFromCommandLine)
        options.filters.emplace_back();
    checkRequests(options);
    return options;
}

// The order sets the priority, as a later pair of the same key wins: the filter's own --set beats
// the effect's keys, and those beat the shared pairs.
SettingList filterSettings(const RenderOptions& options, const FilterRequest& filter) {
    SettingList settings = options.sharedSettings;
    if (filter.choosesEffect() && !filter.choosesEffectByName()) {
        settings.emplace_back(vst3_filter_keys::kPath, filter.vst3Bundle);
        settings.emplace_back(vst3_filter_keys::kPlugin, filter.vst3Class);
        std::filesystem::path bundle(filter.vst3Bundle);
        // A trailing slash leaves the path without a file name, and its stem would be empty:
        // "fx/Effect.vst3/" first becomes "fx/Effect.vst3", which then yields "Effect".
        if (!bundle.has_filename())
            bundle = bundle.parent_path(); // "Effect.vst3/" names the same bundle
        settings.emplace_back(vst3_filter_keys::kName, bundle.stem().string());
    }
    settings.insert(settings.end(), filter.settings.begin(), filter.settings.end());
    return settings;
}

#include "render_options.h"

#include <filesystem>

#include "argument_reader.h"
#include "command_error.h"
#include "speaker_layout_names.h"

namespace {
constexpr const char* defaultFilterType = "vst3_filter";

std::pair<std::string, std::string> splitSetting(const std::string& text) {
    size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw usageError("option --set needs KEY=VALUE, not '" + text + "'");
    return {text.substr(0, equals), text.substr(equals + 1)};
}
// --preset FILE (for the preceding --vst3) and --save-preset FILE; false for other options.
bool readPresetOption(ArgumentReader& reader, const std::string& option, RenderOptions& options) {
    if (option == "--preset") {
        if (options.vst3Bundle.empty())
            throw usageError("--preset FILE belongs to the effect of a preceding --vst3");
        options.preset = reader.valueOf(option);
        return true;
    }
    if (option == "--save-preset") {
        options.savePreset = reader.valueOf(option);
        return true;
    }
    return false;
}
} // namespace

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
        if (option == "--rate") {
            options.sampleRate = reader.numberOf(option, 8000, 384000);
        } else if (option == "--layout") {
            std::string name = reader.valueOf(option);
            options.speakers = speakerLayoutFromName(name);
            if (options.speakers == TAVLO_SPEAKERS_UNKNOWN)
                throw usageError("unknown layout '" + name + "' (use " + speakerLayoutNameList() +
                                 ")");
        } else if (option == "--packet") {
            options.packetFrames = reader.numberOf(option, 1, 1 << 20);
        } else if (option == "--filter") {
            options.filters.push_back(reader.valueOf(option));
        } else if (option == "--set") {
            options.settings.push_back(splitSetting(reader.valueOf(option)));
        } else if (option == "--vst3") {
            options.vst3Bundle = reader.valueOf(option);
        } else if (option == "--class") {
            options.vst3Class = reader.valueOf(option);
        } else if (option == "--scene") {
            options.scene = reader.valueOf(option);
        } else if (option == "--save-scene") {
            options.saveScene = reader.valueOf(option);
        } else if (readPresetOption(reader, option, options)) {
        } else if (option == "--plot") {
            options.plot = reader.valueOf(option);
        } else if (option == "--safe-mode") {
            options.safeMode = true;
        } else if (option == "--verbose") {
            options.verbose = true;
        } else {
            throw usageError("unknown option '" + option + "' for render");
        }
    }
    if (positional.size() != 2)
        throw usageError("render needs an input and an output file: tavlo render IN.wav OUT.wav");
    options.input = positional[0];
    options.output = positional[1];

    if (!options.vst3Class.empty() && options.vst3Bundle.empty())
        throw usageError("option --class CLASSID needs --vst3 BUNDLE");
    bool looksLikeBundle = options.vst3Bundle.find('/') != std::string::npos ||
                           std::filesystem::path(options.vst3Bundle).extension() == ".vst3";
    if (looksLikeBundle && options.vst3Class.empty())
        throw usageError("--vst3 BUNDLE needs --class CLASSID (or give an effect's name)");
    bool chainFromCommandLine =
        !options.filters.empty() || !options.settings.empty() || !options.vst3Bundle.empty();
    if (!options.scene.empty() && chainFromCommandLine)
        throw usageError("--scene restores the filters; it does not combine with --filter, "
                         "--set or --vst3");
    if (options.filters.empty() && (!options.settings.empty() || !options.vst3Bundle.empty()))
        options.filters.push_back(defaultFilterType);
    return options;
}

bool effectChosenByName(const RenderOptions& options) {
    return !options.vst3Bundle.empty() && options.vst3Class.empty();
}

std::vector<std::pair<std::string, std::string>>
commandLineFilterSettings(const RenderOptions& options) {
    std::vector<std::pair<std::string, std::string>> settings;
    if (!options.vst3Bundle.empty() && !effectChosenByName(options)) {
        settings.emplace_back("vst3_path", options.vst3Bundle);
        settings.emplace_back("vst3_plugin", options.vst3Class);
        std::filesystem::path bundle(options.vst3Bundle);
        if (!bundle.has_filename())
            bundle = bundle.parent_path(); // "Effect.vst3/" names the same bundle
        settings.emplace_back("vst3_name", bundle.stem().string());
    }
    settings.insert(settings.end(), options.settings.begin(), options.settings.end());
    return settings;
}

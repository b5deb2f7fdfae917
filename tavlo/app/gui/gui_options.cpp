/*
 * Turns the arguments of the gui command into GuiOptions in one pass from left to right, then
 * checks the result as a whole. A --class attaches to the latest --vst3, so their order matters.
 * Problems are thrown as usage errors, so a caller that gets options back has passed the checks at
 * the end.
 */
#include "gui/gui_options.h"

#include <filesystem>

#include "argument_reader.h"
#include "command_error.h"

namespace {
// Text with a slash or a .vst3 extension is a path: "fx/Echo" and "Echo.vst3" count as bundles,
// plain "Echo" as an effect's name.
bool looksLikeBundle(const std::string& text) {
    return text.find('/') != std::string::npos ||
           std::filesystem::path(text).extension() == ".vst3";
}
} // namespace

GuiOptions parseGuiOptions(const std::vector<std::string>& arguments) {
    GuiOptions options;
    ArgumentReader reader(arguments);
    while (!reader.atEnd()) {
        if (!reader.nextIsOption()) {
            options.inputs.push_back(reader.next());
            continue;
        }
        const std::string option = reader.next();
        if (option == "--vst3") {
            options.effects.push_back({reader.valueOf(option), {}});
        } else if (option == "--class") {
            // A second --class after the same --vst3 finds classId filled and is refused, rather
            // than replacing the first.
            if (options.effects.empty() || !options.effects.back().classId.empty())
                throw usageError("option --class CLASSID needs --vst3 BUNDLE before it");
            options.effects.back().classId = reader.valueOf(option);
        } else if (option == "--scene") {
            options.scene = reader.valueOf(option);
        } else if (option == "--rate") {
            options.sampleRate = reader.numberOf(option, 8000, 384000);
        } else if (option == "--open-editor") {
            options.openEditor = true;
        } else if (option == "--play") {
            options.play = true;
        } else if (option == "--silent-output") {
            options.silentOutput = true;
        } else if (option == "--safe-mode") {
            options.safeMode = true;
        } else if (option == "--verbose") {
            options.verbose = true;
        } else {
            throw usageError("unknown option '" + option + "' for gui (see tavlo --help)");
        }
    }
    // This waits for the end of the loop because --class follows its --vst3, so an empty classId
    // means nothing before then.
    for (const EffectChoice& effect : options.effects) {
        if (looksLikeBundle(effect.bundleOrName) && effect.classId.empty())
            throw usageError("--vst3 BUNDLE needs --class CLASSID (or give an effect's name)");
    }
    for (const std::string& input : options.inputs) {
        if (!std::filesystem::is_regular_file(input))
            throw usageError("cannot read the input file '" + input + "'");
    }
    if (!options.effects.empty() && options.inputs.empty())
        throw usageError("--vst3 needs an input file to put the effect on");
    return options;
}

/*
 * Builds the command line's help and version texts as strings; nothing here prints. Each command
 * has a function that returns its own block, without heading or exit statuses. usageText joins all
 * the blocks and commandUsageText picks one through a table; both put "Usage:" in front and
 * statusText at the end. No changing state is kept, so the calls need no order.
 */
#include "usage.h"

#include "speaker_layout_names.h"

// Returns the bare block; commandUsageText("render") adds the heading and exit statuses. The
// --progress example holds a plain percent sign, so print this text as data: used as a printf
// format, "% 01:" would be an invalid conversion.
std::string renderUsageText() {
    // Adjacent literals merge at compile time, so only the layout names are inserted at run time
    // and follow the list when it changes. Defaults such as 48000 and 1024 are typed in and have
    // to be updated by hand. Descriptions start after 27 characters and continuation lines carry
    // 27 spaces; an option too long for that, such as --vst3 BUNDLE --class CLASSID, has its
    // description on the next line.
    return "  tavlo render IN.wav OUT.wav [options]\n"
           "  tavlo render IN.wav... --out-dir DIR [--jobs N] [options]\n"
           "      Plays IN through a filter chain as fast as the chain allows and writes the\n"
           "      result as 32-bit float WAV, as long as IN, at the output rate and layout.\n"
           "      Input and output are streamed: any length renders in bounded memory.\n"
           "      --rate HZ            output sample rate (default 48000, or the scene's)\n"
           "      --layout NAME        output layout: " +
           speakerLayoutNameList() +
           "\n"
           "                           (default stereo, or the scene's)\n"
           "      --packet FRAMES      frames per audio packet (default 1024, at most one second)\n"
           "      --vst3 BUNDLE --class CLASSID\n"
           "                           add a vst3_filter with that effect; may repeat, one\n"
           "                           filter each, in chain order\n"
           "      --vst3 NAME          the same with the effect of that name in the module's\n"
           "                           list (waits for the plug-in scan; see tavlo plugins)\n"
           "      --filter TYPE        add a filter of another type; may repeat\n"
           "      --set KEY=VALUE      a setting of the filter added just before; before any\n"
           "                           --vst3 or --filter, a setting of every filter (alone it\n"
           "                           adds one vst3_filter). Unknown keys are refused.\n"
           "      --param NAME=VALUE   a parameter of the effect of the --vst3 before it, by\n"
           "                           title or id, in the parameter's own units (or a list\n"
           "                           entry), set before the first block as an editor edit\n"
           "                           (see tavlo params)\n"
           "      --preset FILE        a .vstpreset file for the effect of the preceding --vst3\n"
           "      --program NAME       one of that effect's own programs (see tavlo presets),\n"
           "                           picked before its --param values\n"
           "      --save-preset FILE   write the state of the first effect after the render as a\n"
           "                           .vstpreset file\n"
           "      --sidechain SC.wav   play SC in step with IN into every effect's side-chain\n"
           "                           input (silence after SC ends)\n"
           "      --keep-latency       keep the effects' latency in the output; by default the\n"
           "                           output is moved back into line with IN, tails flushed\n"
           "      --preroll SECONDS    run the chain on that much silence before IN starts\n"
           "                           (effects settle as in a running session); the output\n"
           "                           still lines up with IN and lasts as long\n"
           "      --scene FILE         restore sources, filters and the output format from a\n"
           "                           scene file instead (the file source still plays IN)\n"
           "      --save-scene FILE    store the scene after the run\n"
           "      --plot PNG           draw the input and output waveforms\n"
           "      --out-dir DIR        render every IN into DIR under its own name, each\n"
           "                           through its own copy of the chain; a failing file is\n"
           "                           reported and the others go on (exit 1 if any failed)\n"
           "      --jobs N             files rendered at once (default: one per core)\n"
           "      --json               one JSON object per file (input, output, frames, rate,\n"
           "                           layout, effects that ran and were skipped, latency,\n"
           "                           levels in dBFS, wall time, status, problems)\n"
           "      --progress           without a terminal, a line \"42% 01:10 left\" every few\n"
           "                           seconds (on a terminal a bar is drawn anyway)\n"
           "      --safe-mode          modules that host third-party code stay unloaded; a\n"
           "                           filter type they would register is then unknown\n"
           "      --verbose            every log line on standard error\n"
           "      --help               this text\n"
           "      A requested effect that does not load, fails to process, or puts out\n"
           "      samples that are not finite makes the render exit 1 with one line each.\n";
}

namespace {
// The blocks share a shape the joining code counts on: call forms indented by two spaces, details
// by six, and a newline at the end, so that the next block starts on its own line.
std::string paramsUsageText() {
    return "  tavlo params EFFECT [--json] | tavlo params --vst3 BUNDLE --class CLASSID [--json]\n"
           "            [--layout NAME] [--rate HZ] [--verbose]\n"
           "      Lists an effect's parameters: id, title, units, default and current value,\n"
           "      range, steps and flags (list entries too), with the effect set up once at the\n"
           "      layout (default stereo) and rate (default 48000) given. A layout the scan\n"
           "      found the effect refuses is told without loading it.\n";
}

std::string makeClipUsageText() {
    return "  tavlo make-clip OUT.wav [--seconds 10] [--rate 48000] [--channels 2]\n"
           "      Writes the demo clip: alternating loud and quiet tone and noise bursts.\n";
}

std::string modulesUsageText() {
    return "  tavlo modules [--json] [--safe-mode] [--verbose]\n"
           "      Lists the modules and the source types they registered.\n";
}

std::string pluginsUsageText() {
    return "  tavlo plugins [--json] [--layout NAME] [--rescan] [--verbose]\n"
           "      Waits for the plug-in scan and lists the VST3 effects with class id, vendor,\n"
           "      category, channel layout (main in/out, side-chain), bundle path and how each\n"
           "      runs at the layout (default stereo): as one instance, as linked mono\n"
           "      instances, in a fixed block, or not at all; then the bundles the scan gave\n"
           "      up (\"skipped: PATH: REASON\"). All of it comes from what the scan recorded:\n"
           "      no effect is loaded.\n"
           "      --rescan             scan every bundle again, also those given up before\n";
}

std::string presetsUsageText() {
    return "  tavlo presets EFFECT [--json] [--verbose]\n"
           "      Lists the effect's own programs (marked so) and its .vstpreset files in\n"
           "      ~/.vst3/presets/VENDOR/EFFECT, /usr/share/vst3/presets/VENDOR/EFFECT and\n"
           "      /usr/local/share/vst3/presets/...\n";
}

std::string guiUsageText() {
    return "  tavlo gui [IN.wav ...] [--vst3 NAME | --vst3 BUNDLE --class ID]... [--scene FILE]\n"
           "            [--open-editor] [--play] [--silent-output] [--rate HZ] [--safe-mode]\n"
           "            [--verbose]\n"
           "      The host window: sources, filter chains, property sheets, effect editors and\n"
           "      live playback (default sound device, or a silent real-time output); --play\n"
           "      starts playing at once.\n";
}

// Constant text, ready before any run-time initialisation. The 4 MiB and the .1 to .3 endings
// restate the rotation described at tavlo_log_set_file in base.h, so they have to change together.
const char* const statusText =
    "Exit status: 0 success, 1 the work failed, 2 bad command line or unreadable input.\n"
    "Log file: $XDG_CONFIG_HOME/tavlo/logs/tavlo.log (default ~/.config), rotated at 4 MiB\n"
    "into tavlo.log.1 to .3.\n";
} // namespace

// The name must match exactly, case included: "gui" gives the heading, the gui block, a blank line
// and the exit statuses, while "GUI" or an empty name gives an empty string. A match is never
// empty, so empty() is enough to detect an unknown command.
std::string commandUsageText(const std::string& command) {
    using Text = std::string (*)();
    // Function pointers rather than finished strings, so only the requested block is built. A new
    // command needs a row here and a term in usageText's sum; nothing ties the two together.
    const std::pair<const char*, Text> commands[] = {
        {"render", renderUsageText},
        {"params", paramsUsageText},
        {"make-clip", makeClipUsageText},
        {"modules", modulesUsageText},
        {"plugins", pluginsUsageText},
        {"presets", presetsUsageText},
        {"gui", guiUsageText},
    };
    // command is a std::string, so == compares characters, not addresses. The block already ends
    // in a newline; the added one makes the blank line before the exit statuses.
    for (const auto& [name, text] : commands)
        if (command == name)
            return "Usage:\n" + text() + "\n" + statusText;
    return {};
}

std::string usageText() {
    // Evaluated left to right, so every + has a std::string on one side. Grouping the last literal
    // with statusText would add two char pointers, which does not compile.
    return "Usage:\n" + renderUsageText() + paramsUsageText() + makeClipUsageText() +
           modulesUsageText() + pluginsUsageText() + presetsUsageText() + guiUsageText() +
           "  tavlo --help | tavlo --version\n"
           "\n" +
           statusText;
}

std::string versionText() {
    // The std::string comes first because + cannot join two literals. The newline is part of the
    // result.
    return std::string("tavlo ") + TAVLO_APP_VERSION + "\n";
}

#include "usage.h"

#include "speaker_layout_names.h"

std::string usageText() {
    return "Usage:\n"
           "  tavlo render IN.wav OUT.wav [options]\n"
           "      Plays IN through a filter chain as fast as the chain allows and writes the\n"
           "      result as 32-bit float WAV, as long as IN, at the output rate and layout.\n"
           "      --rate HZ            output sample rate (default 48000)\n"
           "      --layout NAME        output layout: " +
           speakerLayoutNameList() +
           " (default stereo)\n"
           "      --packet FRAMES      frames per audio packet (default 1024)\n"
           "      --filter TYPE        add a filter of this type; may repeat. Without --filter\n"
           "                           the chain is empty, unless --set or --vst3 is given,\n"
           "                           which add one vst3_filter\n"
           "      --set KEY=VALUE      a setting for every filter of the command line\n"
           "      --vst3 BUNDLE --class CLASSID\n"
           "                           the effect to load (sets vst3_path, vst3_plugin and\n"
           "                           vst3_name)\n"
           "      --scene FILE         restore sources and filters from a scene file instead\n"
           "                           (the file source still plays IN)\n"
           "      --save-scene FILE    store the scene after the run\n"
           "      --plot PNG           draw the input and output waveforms\n"
           "      --safe-mode          modules that host third-party code stay unloaded; a\n"
           "                           filter type they would register is then unknown\n"
           "      --verbose            every log line on standard error\n"
           "  tavlo make-clip OUT.wav [--seconds 10] [--rate 48000] [--channels 2]\n"
           "      Writes the demo clip: alternating loud and quiet tone and noise bursts.\n"
           "  tavlo modules [--safe-mode] [--verbose]\n"
           "      Lists the modules and the source types they registered.\n"
           "  tavlo --help\n"
           "\n"
           "Exit status: 0 success, 1 the work failed, 2 bad command line or unreadable input.\n"
           "Log file: $XDG_CONFIG_HOME/tavlo/logs/tavlo.log (default ~/.config).\n";
}

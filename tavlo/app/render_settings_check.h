#pragma once
// Checks the --set options of `tavlo render` against what the filters say they know, before
// any filter is made: a key no filter knows would silently do nothing.
#include "render_options.h"

class AppRuntime;

// Command thread. CommandError (exit 2) listing the known keys for a --set key that no filter
// it applies to knows, and for a "vst3_state" or "vst3_ctrl_state" value that is not
// even-length hexadecimal text. Filter types that do not tell their keys accept any key.
void checkCommandLineSettings(AppRuntime& runtime, const RenderOptions& options);

// Any thread: whether text is an effect state as settings hold it ("vst3_state",
// "vst3_ctrl_state"): two hexadecimal digits per byte, nothing else (empty: no state).
bool isStateText(const std::string& text);

#pragma once
// The file dialog behind the property sheet's "Load preset…" and "Save preset…" buttons.
#include <string>

// UI thread (Qt main thread). Returns the chosen .vstpreset path, or "" when the user cancels
// or there is no widget application to show a dialog in. `folder` is where the dialog starts.
using PresetFileChooser = std::string (*)(bool save, const std::string& folder);
std::string choosePresetFile(bool save, const std::string& folder);
// Any thread, before the sheet is used: replaces the dialog (tests); null restores it.
void setPresetFileChooser(PresetFileChooser chooser);

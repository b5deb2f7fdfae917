#pragma once
// A reader made for the plug-in list file alone: one pass over the text straight into list
// records, with nothing kept per value but the records themselves. The general settings-data
// layer builds a tree of every value first, which for a large installation costs several
// times the file in memory and most of the module's start-up time.
// Any thread (pure function).
#include <optional>
#include <string_view>

#include "discovery/plugin_list_file.h"

// The list as written: entries in file order (no entry check), stamps and skipped bundles.
// Nothing when the text is not a JSON object, or it has no "plugins" array. Values of another
// type than the key's read as empty text, false or an unknown stamp; unknown keys are passed
// over; for a key given twice the last one counts. Accepts // and /* */ comments and text
// after the root object, as the settings-data reader does. isObject, when given, tells whether
// the text was a well-formed JSON object (with or without "plugins").
std::optional<PluginListContents> parsePluginListText(std::string_view text,
                                                      bool* isObject = nullptr);

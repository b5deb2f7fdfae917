#pragma once
#include <string>

// The whole usage text (tavlo --help).
std::string usageText();
// The part about `tavlo render` (tavlo render --help).
std::string renderUsageText();
// "tavlo VERSION" (tavlo --version).
std::string versionText();
// Any thread: the usage of one command ("render", "gui", ...) with the exit status; empty for
// an unknown command.
std::string commandUsageText(const std::string& command);

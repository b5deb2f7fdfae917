#pragma once
// Where the application finds its modules and keeps its files. The layout mirrors an
// installation: bin/tavlo, lib/tavlo-plugins/*.so, share/tavlo-plugins/<module>/.
#include <string>

// Any thread: folder of the running executable.
std::string executableDir();
// Any thread: the folder the modules are opened from.
std::string pluginDir();
// Any thread: the data folder (locale files) of a module, by its name without ".so".
std::string pluginDataDir(const std::string& moduleName);
// Any thread: the host library's configuration folder (tavlo_get_config_home: an absolute
// $XDG_CONFIG_HOME, else $HOME/.config, else the account's home + /.config); empty when no
// home is known.
std::string configHome();
// Any thread: the application's log file, <config home>/tavlo/logs/tavlo.log; empty when no
// home is known.
std::string logFilePath();

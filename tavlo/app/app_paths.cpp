#include "app_paths.h"

#include <cstdlib>
#include <filesystem>

#include <tavlo/base.h>
#include <tavlo/module.h>

namespace fs = std::filesystem;

std::string executableDir() {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return ".";
    return exe.parent_path().string();
}

std::string pluginDir() {
    // The ".." is resolved in the text alone, without touching the disk: from /opt/t/bin this
    // gives /opt/t/lib/tavlo-plugins.
    return (fs::path(executableDir()) / ".." / "lib" / "tavlo-plugins").lexically_normal();
}

std::string pluginDataDir(const std::string& moduleName) {
    return (fs::path(executableDir()) / ".." / "share" / "tavlo-plugins" / moduleName)
        .lexically_normal();
}

std::string configHome() {
    // The host library's rule, so that the log lies beside the modules' files (the plug-in
    // list) whatever the environment holds.
    char* home = tavlo_get_config_home();
    std::string folder = home ? home : "";
    tavlo_free(home);
    return folder;
}

std::string logFilePath() {
    const std::string home = configHome();
    return home.empty() ? std::string()
                        : (fs::path(home) / "tavlo" / "logs" / "tavlo.log").string();
}

/*
 * Builds paths as plain strings from two roots: the folder of the running executable, read from
 * /proc, and the configuration folder, read from the environment. It creates no folder and checks
 * none for existence.
 */
#include "app_paths.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
std::string nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : "";
}
} // namespace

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
    std::string xdg = nonEmptyEnv("XDG_CONFIG_HOME");
    if (!xdg.empty())
        return xdg;
    std::string home = nonEmptyEnv("HOME");
    return (fs::path(home.empty() ? "." : home) / ".config").string();
}

std::string logFilePath() {
    return (fs::path(configHome()) / "tavlo" / "logs" / "tavlo.log").string();
}

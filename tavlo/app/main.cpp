// tavlo: runs host modules from the command line. One word picks the command; see usage.cpp.
#include <cstdio>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "app_runtime.h"
#include "app_thread.h"
#include "command_error.h"
#include "demo_clip.h"
#include "gui/gui_command.h"
#include "modules_command.h"
#include "params_command.h"
#include "pending_file.h"
#include "plugins_command.h"
#include "presets_command.h"
#include "render_command.h"
#include "usage.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Effect hosts use the kernel's expedited memory barrier. Registering for it waits for every
// CPU to pass a quiescent point once the process has threads (about 20 ms), and costs nothing
// while it has one: so it is done first, before any thread exists. Harmless where the kernel
// lacks it; a module registering again later finds it done.
void registerForExpeditedBarrier() {
    const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (commands >= 0 && (commands & MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED))
        syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0);
}

// Main thread: runs the command the first word names; its exit status.

int runCommand(int argc, char** argv) {
    setCurrentAppThread(AppThread::Main);
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        std::fputs(usageText().c_str(), stderr);
        return exitUsage;
    }
    const std::string command = words.front();
    const std::vector<std::string> arguments(words.begin() + 1, words.end());
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            std::fputs(usageText().c_str(), stdout);
            return exitSuccess;
        }
        if (command == "--version" || command == "version") {
            std::fputs(versionText().c_str(), stdout);
            return exitSuccess;
        }
        // --help anywhere after a command prints that command's usage and does nothing else.
        for (const std::string& argument : arguments) {
            const std::string usage = commandUsageText(command);
            if ((argument == "--help" || argument == "-h") && !usage.empty()) {
                std::fputs(usage.c_str(), stdout);
                return exitSuccess;
            }
        }
        if (command == "render" || command == "make-clip")
            installRenderSignalHandlers(); // their outputs are temporary files until complete
        if (command == "render")
            return runRender(argc, argv, arguments);
        if (command == "make-clip")
            return runMakeClip(arguments);
        if (command == "modules")
            return runModules(argc, argv, arguments);
        if (command == "plugins")
            return runPlugins(argc, argv, arguments);
        if (command == "params")
            return runParams(argc, argv, arguments);
        if (command == "presets")
            return runPresets(argc, argv, arguments);
        if (command == "gui")
            return runGui(argc, argv, arguments);
        throw usageError("unknown command '" + command + "' (see tavlo --help)");
    } catch (const CommandError& error) {
        printError(error.what());
        return error.exitCode();
    } catch (const std::exception& error) {
        printError(error.what());
        return exitFailure;
    }
}

} // namespace

int main(int argc, char** argv) {
    registerForExpeditedBarrier();
    const int status = runCommand(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build checks for leaks here, once the command's objects are gone and before
    // Qt's libraries end their own threads (the D-Bus connection thread the accessibility bridge
    // starts) during exit, where the check can catch one half torn down and blame Qt's memory.
    __lsan_do_leak_check();
#endif
    return status;
}

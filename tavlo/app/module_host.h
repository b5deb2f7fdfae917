#pragma once
// Opens and starts the modules of the plug-in folder, as the host does at start-up, and
// unloads them at exit.
#include <string>
#include <vector>

// How far one module file got.
enum class ModuleOutcome {
    Loaded,     // opened, and its load entry accepted
    Declined,   // opened, but its load entry returned false (safe mode, for example)
    OpenFailed, // could not be opened: not a module, missing exports, other API version
};

struct ModuleRecord {
    std::string fileName;    // e.g. "orvane.so"
    std::string description; // the module's own description, empty when it has none
    ModuleOutcome outcome = ModuleOutcome::OpenFailed;
    int openResult = 0; // tavlo_open_module's code when the open failed
};

// Main thread: opens every *.so of pluginDir() in name order (tavlo_open_module, then
// tavlo_init_module) and reports what happened to each.
std::vector<ModuleRecord> loadAllModules();
// Main thread: tavlo_unload_modules. Call once every source is gone and deferred deletions
// have run, since a module's code must not be unmapped under its own objects.
void unloadAllModules();

// Any thread: "loaded", "declined" or "failed to open (code N)".
std::string describeOutcome(const ModuleRecord& record);

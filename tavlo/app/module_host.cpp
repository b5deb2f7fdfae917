/*
 * Lists the shared objects of the plug-in folder, opens and initialises them one after another,
 * and keeps a record of each file whether or not it worked. A module that fails to open is noted
 * and the loop goes on to the next file. Loading and unloading assert the main thread;
 * describeOutcome only reads a record.
 */
#include "module_host.h"

#include <algorithm>
#include <filesystem>

#include <tavlo/module.h>

#include "app_paths.h"
#include "app_thread.h"

namespace fs = std::filesystem;

namespace {
std::vector<fs::path> moduleFiles() {
    std::vector<fs::path> files;
    std::error_code error;
    // With the error_code argument, a missing folder gives an empty range instead of an exception,
    // so it counts as having no modules.
    for (const fs::directory_entry& entry : fs::directory_iterator(pluginDir(), error)) {
        if (entry.path().extension() == ".so" && entry.is_regular_file(error))
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the load order repeatable.
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace

std::vector<ModuleRecord> loadAllModules() {
    ASSERT_APP_THREAD(AppThread::Main);
    std::vector<ModuleRecord> records;
    for (const fs::path& file : moduleFiles()) {
        ModuleRecord record;
        record.fileName = file.filename().string();
        tavlo_module_t* module = nullptr;
        // For orvane.so the data folder is that of "orvane".
        std::string dataDir = pluginDataDir(file.stem().string());
        record.openResult = tavlo_open_module(&module, file.c_str(), dataDir.c_str());
        if (record.openResult != TAVLO_MODULE_SUCCESS || !module) {
            // outcome still has its default here, OpenFailed.
            records.push_back(record);
            continue;
        }
        if (const char* description = tavlo_get_module_description(module))
            record.description = description;
        record.outcome =
            tavlo_init_module(module) ? ModuleOutcome::Loaded : ModuleOutcome::Declined;
        records.push_back(record);
    }
    return records;
}

void unloadAllModules() {
    ASSERT_APP_THREAD(AppThread::Main);
    tavlo_unload_modules();
}

std::string describeOutcome(const ModuleRecord& record) {
    switch (record.outcome) {
    case ModuleOutcome::Loaded:
        return "loaded";
    case ModuleOutcome::Declined:
        return "declined";
    case ModuleOutcome::OpenFailed:
        break;
    }
    return "failed to open (code " + std::to_string(record.openResult) + ")";
}

#include "plugin_catalog.h"

#include <sstream>
#include <thread>
#include <unordered_map>

#include <tavlo/base.h>
#include <tavlo/module.h>
#include <tavlo/properties.h>
#include <tavlo/source.h>

#include "app_runtime.h"
#include "app_thread.h"
#include "command_error.h"
#include "data_ref.h"

namespace {
constexpr const char* filterTypeId = "vst3_filter";
constexpr const char* moduleName = "orvane";
constexpr std::chrono::milliseconds pollInterval{50};

struct SheetReading {
    bool hasList = false;
    bool listEnabled = false; // false while a scan runs
    std::vector<PluginChoice> choices;
};

// Main thread.
SheetReading readSheet(tavlo_source_t* filter) {
    ASSERT_APP_THREAD(AppThread::Main);
    SheetReading reading;
    tavlo_properties_t* sheet = tavlo_source_properties(filter);
    if (!sheet)
        return reading;
    if (tavlo_property_t* list = tavlo_properties_get(sheet, "vst3_plugin")) {
        reading.hasList = true;
        reading.listEnabled = tavlo_property_enabled(list);
        for (size_t i = 0; i < tavlo_property_list_item_count(list); ++i) {
            std::string value = tavlo_property_list_item_string(list, i);
            if (value.empty())
                continue; // the "select an effect" choice
            reading.choices.push_back({tavlo_property_list_item_name(list, i), value, {}});
        }
    }
    tavlo_properties_destroy(sheet);
    return reading;
}

bool findOrvane(void* param, tavlo_module_t* module) {
    const char* name = tavlo_get_module_name(module);
    if (name && std::string(name) == moduleName) {
        *static_cast<tavlo_module_t**>(param) = module;
        return false;
    }
    return true;
}

// Class id -> bundle path, first entry per id as the module resolves it.
std::unordered_map<std::string, std::string> bundlePathsById() {
    std::unordered_map<std::string, std::string> paths;
    tavlo_module_t* module = nullptr;
    tavlo_enum_modules(findOrvane, &module);
    if (!module)
        return paths;
    char* listPath = tavlo_module_get_config_path(module, "vst3list.json");
    if (!listPath)
        return paths;
    DataRef list(tavlo_data_create_from_json_file_safe(listPath, "bak"));
    tavlo_free(listPath);
    if (!list)
        return paths;
    tavlo_data_array_t* plugins = tavlo_data_get_array(list.get(), "plugins");
    for (size_t i = 0; plugins && i < tavlo_data_array_count(plugins); ++i) {
        DataRef entry(tavlo_data_array_item(plugins, i));
        paths.emplace(tavlo_data_get_string(entry.get(), "id"),
                      tavlo_data_get_string(entry.get(), "path"));
    }
    if (plugins)
        tavlo_data_array_release(plugins);
    return paths;
}

std::string foldAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}
} // namespace

LogRelay::Watcher ScannerTimingWatcher::watcher() {
    std::shared_ptr<Shared> shared = shared_;
    return [shared](int, const std::string& message) {
        // The module logs the scanner's whole standard error as one entry; the timing line
        // is one line of it.
        std::istringstream lines(message);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("[VST3 Scanner] ", 0) == 0 && line.find(" ms, found ") != line.npos) {
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->line = line;
            }
        }
    };
}

std::string ScannerTimingWatcher::line() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->line;
}

std::vector<PluginChoice> readPluginCatalog(AppRuntime& runtime, std::chrono::seconds timeout) {
    ASSERT_APP_THREAD(AppThread::Command);
    if (!tavlo_find_source_info(filterTypeId))
        throw usageError(std::string("unknown filter type '") + filterTypeId + "'");
    tavlo_source_t* probe = runtime.settings().run(
        [] { return tavlo_source_create(filterTypeId, "plug-in list", nullptr); });
    if (!probe)
        throw CommandError(exitFailure, "a vst3_filter could not be created");

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    SheetReading reading;
    for (;;) {
        runtime.runOnMainThread([&] { reading = readSheet(probe); });
        if (!reading.hasList || reading.listEnabled || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(pollInterval);
    }
    runtime.settings().run([probe] { tavlo_source_release(probe); });

    if (!reading.hasList)
        throw CommandError(exitFailure, "the vst3_filter property sheet has no effect list");
    if (!reading.listEnabled)
        throw CommandError(exitFailure, "the plug-in scan did not finish within " +
                                            std::to_string(timeout.count()) + " s");
    std::unordered_map<std::string, std::string> paths = bundlePathsById();
    for (PluginChoice& choice : reading.choices) {
        auto found = paths.find(choice.classId);
        if (found != paths.end())
            choice.bundlePath = found->second;
    }
    return reading.choices;
}

std::vector<PluginChoice> findPluginsNamed(const std::vector<PluginChoice>& catalog,
                                           const std::string& name) {
    std::vector<PluginChoice> exact, folded;
    for (const PluginChoice& choice : catalog) {
        if (choice.label == name)
            exact.push_back(choice);
        else if (foldAscii(choice.label) == foldAscii(name))
            folded.push_back(choice);
    }
    return exact.empty() ? folded : exact;
}

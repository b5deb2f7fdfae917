#include "discovery/plugin_list_file.h"

#include <filesystem>
#include <map>
#include <system_error>

#include <unistd.h>

#include <tavlo/base.h>
#include <tavlo/data.h>

namespace fs = std::filesystem;

namespace {

// Each writer its own temporary file, so that scanners running at once never write through
// one another's half-written file.
std::string tempExtension() {
    return "tmp." + std::to_string(static_cast<long>(getpid()));
}
const char* const kBackupExtension = "bak";

std::string stringOf(tavlo_data_t* item, const char* key) {
    const char* text = tavlo_data_get_string(item, key);
    return text ? text : "";
}

VST3PluginInfo readEntry(tavlo_data_t* item) {
    VST3PluginInfo info;
    info.name = stringOf(item, "name");
    info.id = stringOf(item, "id");
    info.path = stringOf(item, "path");
    info.pluginName = stringOf(item, "pluginName");
    info.discardable = tavlo_data_get_bool(item, "discardable");
    info.isFX = tavlo_data_get_bool(item, "isFX");
    return info;
}

// Only existence is checked: a bundle deleted since the scan is not offered, but what lies at
// the path is not the reader's business.
bool passesEntryCheck(const VST3PluginInfo& info) {
    if (info.path.empty())
        return false;
    std::error_code error;
    const fs::file_status status = fs::status(info.path, error);
    if (status.type() == fs::file_type::not_found)
        return false; // libstdc++ also sets error here; a missing bundle is not worth a line
    if (error) {
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Cannot access %s: %s", info.path.c_str(),
                  error.message().c_str());
        return false;
    }
    return fs::exists(status);
}


BundleStamp readStamp(tavlo_data_t* item) {
    BundleStamp stamp;
    if (tavlo_data_has_user_value(item, "size")) {
        stamp.mtimeNs = tavlo_data_get_int(item, "mtime");
        stamp.size = tavlo_data_get_int(item, "size");
    }
    return stamp;
}

void writeStamp(tavlo_data_t* item, const BundleStamp& stamp) {
    tavlo_data_set_int(item, "mtime", stamp.mtimeNs);
    tavlo_data_set_int(item, "size", stamp.size);
}

// Visits every item of the named array; false when the array is missing.
template <typename Visit> bool forEachItem(tavlo_data_t* root, const char* name, Visit&& visit) {
    tavlo_data_array_t* array = tavlo_data_get_array(root, name);
    if (!array)
        return false;
    const size_t count = tavlo_data_array_count(array);
    for (size_t index = 0; index < count; ++index) {
        if (tavlo_data_t* item = tavlo_data_array_item(array, index)) {
            visit(item);
            tavlo_data_release(item);
        }
    }
    tavlo_data_array_release(array);
    return true;
}

void readExtras(tavlo_data_t* root, PluginListContents& contents) {
    forEachItem(root, "bundles", [&](tavlo_data_t* item) {
        std::string path = stringOf(item, "path");
        if (!path.empty())
            contents.stamps[path] = readStamp(item);
    });
    forEachItem(root, "skipped", [&](tavlo_data_t* item) {
        SkippedBundle skipped{stringOf(item, "path"), stringOf(item, "reason"), readStamp(item)};
        std::error_code error;
        if (!skipped.path.empty() && fs::exists(skipped.path, error))
            contents.skipped.push_back(std::move(skipped));
    });
}

std::optional<PluginListContents> readContents(const std::string& listPath, bool withExtras) {
    tavlo_data_t* root = tavlo_data_create_from_json_file_safe(listPath.c_str(), kBackupExtension);
    if (!root)
        return std::nullopt;
    PluginListContents contents;
    const bool hasPlugins = forEachItem(root, "plugins", [&](tavlo_data_t* item) {
        VST3PluginInfo info = readEntry(item);
        if (passesEntryCheck(info))
            contents.entries.push_back(std::move(info));
    });
    if (hasPlugins && withExtras)
        readExtras(root, contents);
    tavlo_data_release(root);
    if (!hasPlugins)
        return std::nullopt;
    return contents;
}

} // namespace

std::optional<std::vector<VST3PluginInfo>> readPluginList(const std::string& listPath) {
    std::optional<PluginListContents> contents = readContents(listPath, false);
    if (!contents)
        return std::nullopt;
    return std::move(contents->entries);
}

std::optional<PluginListContents> readPluginListContents(const std::string& listPath) {
    return readContents(listPath, true);
}

bool writePluginListContents(const std::string& listPath, const PluginListContents& contents) {
    tavlo_data_t* root = tavlo_data_create();
    tavlo_data_array_t* plugins = tavlo_data_array_create();
    for (const VST3PluginInfo& info : contents.entries) {
        tavlo_data_t* item = tavlo_data_create();
        tavlo_data_set_string(item, "name", info.name.c_str());
        tavlo_data_set_string(item, "id", info.id.c_str());
        tavlo_data_set_string(item, "path", info.path.c_str());
        tavlo_data_set_string(item, "pluginName", info.pluginName.c_str());
        tavlo_data_set_bool(item, "discardable", info.discardable);
        tavlo_data_set_bool(item, "isFX", info.isFX);
        tavlo_data_array_push_back(plugins, item);
        tavlo_data_release(item);
    }
    tavlo_data_set_int(root, "version", 1);
    tavlo_data_set_array(root, "plugins", plugins);
    tavlo_data_array_release(plugins);

    if (!contents.stamps.empty()) {
        // Sorted, so that an unchanged scan gives an unchanged file.
        std::map<std::string, BundleStamp> sorted(contents.stamps.begin(), contents.stamps.end());
        tavlo_data_array_t* bundles = tavlo_data_array_create();
        for (const auto& [path, stamp] : sorted) {
            tavlo_data_t* item = tavlo_data_create();
            tavlo_data_set_string(item, "path", path.c_str());
            writeStamp(item, stamp);
            tavlo_data_array_push_back(bundles, item);
            tavlo_data_release(item);
        }
        tavlo_data_set_array(root, "bundles", bundles);
        tavlo_data_array_release(bundles);
    }
    if (!contents.skipped.empty()) {
        tavlo_data_array_t* skipped = tavlo_data_array_create();
        for (const SkippedBundle& bundle : contents.skipped) {
            tavlo_data_t* item = tavlo_data_create();
            tavlo_data_set_string(item, "path", bundle.path.c_str());
            tavlo_data_set_string(item, "reason", bundle.reason.c_str());
            writeStamp(item, bundle.stamp);
            tavlo_data_array_push_back(skipped, item);
            tavlo_data_release(item);
        }
        tavlo_data_set_array(root, "skipped", skipped);
        tavlo_data_array_release(skipped);
    }

    const std::string temp = tempExtension();
    const bool written =
        tavlo_data_save_json_safe(root, listPath.c_str(), temp.c_str(), kBackupExtension);
    tavlo_data_release(root);
    return written;
}

bool writePluginList(const std::string& listPath, const std::vector<VST3PluginInfo>& entries) {
    PluginListContents contents;
    contents.entries = entries;
    return writePluginListContents(listPath, contents);
}

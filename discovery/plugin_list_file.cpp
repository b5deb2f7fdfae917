#include "discovery/plugin_list_file.h"

#include <filesystem>
#include <system_error>

#include <tavlo/base.h>
#include <tavlo/data.h>

namespace fs = std::filesystem;

namespace {

const char* const kTempExtension = "tmp";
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

} // namespace

std::optional<std::vector<VST3PluginInfo>> readPluginList(const std::string& listPath) {
    tavlo_data_t* root = tavlo_data_create_from_json_file_safe(listPath.c_str(), kBackupExtension);
    if (!root)
        return std::nullopt;
    tavlo_data_array_t* plugins = tavlo_data_get_array(root, "plugins");
    if (!plugins) {
        tavlo_data_release(root);
        return std::nullopt;
    }

    std::vector<VST3PluginInfo> entries;
    const size_t count = tavlo_data_array_count(plugins);
    for (size_t index = 0; index < count; ++index) {
        tavlo_data_t* item = tavlo_data_array_item(plugins, index);
        if (!item)
            continue;
        VST3PluginInfo info = readEntry(item);
        tavlo_data_release(item);
        if (passesEntryCheck(info))
            entries.push_back(std::move(info));
    }

    tavlo_data_array_release(plugins);
    tavlo_data_release(root);
    return entries;
}

bool writePluginList(const std::string& listPath, const std::vector<VST3PluginInfo>& entries) {
    tavlo_data_t* root = tavlo_data_create();
    tavlo_data_array_t* plugins = tavlo_data_array_create();
    for (const VST3PluginInfo& info : entries) {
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

    const bool written =
        tavlo_data_save_json_safe(root, listPath.c_str(), kTempExtension, kBackupExtension);
    tavlo_data_release(root);
    return written;
}

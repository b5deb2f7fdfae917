#include "discovery/plugin_list_file.h"

#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_set>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tavlo/base.h>
#include <tavlo/data.h>

#include "discovery/plugin_list_json.h"
#include "discovery/utf8_text.h"

namespace fs = std::filesystem;

// Only existence is checked: a bundle deleted since the scan is not offered, but what lies at
// the path is not the reader's business.
bool pathPassesEntryCheck(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return false; // libstdc++ also sets error here; a missing bundle is not worth a line
    if (error) {
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Cannot access %s: %s", path.c_str(),
                  error.message().c_str());
        return false;
    }
    return fs::exists(status);
}

namespace {

// Each writer its own temporary file, so that scanners running at once never write through
// one another's half-written file.
std::string tempExtension() {
    return "tmp." + std::to_string(static_cast<long>(getpid()));
}
const char* const kBackupExtension = "bak";

void writeStamp(tavlo_data_t* item, const BundleStamp& stamp) {
    tavlo_data_set_int(item, "mtime", stamp.mtimeNs);
    tavlo_data_set_int(item, "size", stamp.size);
    tavlo_data_set_int(item, "probe", stamp.probeVersion);
}

// Only what the loader child learnt, and only for a probed class: an unprobed entry reads as
// an older list's entry does.
void writeTraits(tavlo_data_t* item, const EffectTraits& traits) {
    if (!traits.probed)
        return;
    tavlo_data_set_bool(item, "probed", true);
    if (!traits.probeError.empty())
        tavlo_data_set_string(item, "probeError", traits.probeError.c_str());
    tavlo_data_set_string(item, "vendor", traits.vendor.c_str());
    tavlo_data_set_string(item, "subCategories", traits.subCategories.c_str());
    tavlo_data_set_string(item, "layouts", layoutsText(traits.layouts).c_str());
    tavlo_data_set_int(item, "sidechain", traits.sidechainChannels);
    tavlo_data_set_int(item, "latency", traits.latencySamples);
    tavlo_data_set_int(item, "blockFrames", traits.fixedBlockFrames);
    tavlo_data_set_bool(item, "editor", traits.hasEditor);
    tavlo_data_set_int(item, "params", traits.parameterCount);
    tavlo_data_set_int(item, "programs", traits.programCount);
}

// The whole file, or nothing when it cannot be read or is larger than any list.
std::optional<std::string> readWholeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    struct stat status;
    if (fstat(fd, &status) == 0 &&
        static_cast<unsigned long long>(status.st_size) > kPluginListLimit) {
        tavlo_log(TAVLO_LOG_WARNING,
                  "[VST3 Scanner] %s is %lld bytes, more than the %zu bytes any plug-in list "
                  "takes; it is not read",
                  path.c_str(), static_cast<long long>(status.st_size), kPluginListLimit);
        close(fd);
        return std::nullopt;
    }
    if (fstat(fd, &status) == 0 && status.st_size > 0)
        text.reserve(static_cast<size_t>(status.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}

// Damage is said by every reader, once per read: the module's log shows why an effect is
// missing, the scanner's why it reads a bundle again.
void reportDamage(const std::string& listPath, const PluginListContents& contents) {
    if (contents.version > kPluginListVersion)
        tavlo_log(TAVLO_LOG_WARNING,
                  "[VST3 Scanner] %s was written by a later version (format %lld, this one reads "
                  "%lld): only what this version understands is used, and the next scan "
                  "rebuilds it",
                  listPath.c_str(), contents.version, kPluginListVersion);
    for (const std::string& damage : contents.damagedEntries)
        tavlo_log(TAVLO_LOG_WARNING,
                  "[VST3 Scanner] Damaged entry in %s: %s; it is dropped and its bundle is read "
                  "again by the next scan",
                  listPath.c_str(), damage.c_str());
}

// The file, or its backup when the file is missing or not a JSON object: what the safe reader
// of the settings-data layer does, in one pass over the text.
std::optional<PluginListContents> parseListFile(const std::string& listPath) {
    if (std::optional<std::string> text = readWholeFile(listPath)) {
        bool isObject = false;
        std::optional<PluginListContents> contents = parsePluginListText(*text, &isObject);
        if (contents) {
            dropDuplicateEntries(contents->entries);
            reportDamage(listPath, *contents);
        }
        if (isObject)
            return contents; // an object without "plugins" is no list, and no reason for the backup
        tavlo_log(TAVLO_LOG_WARNING, "'%s' is not a readable JSON object", listPath.c_str());
    }
    const std::string backup = listPath + "." + kBackupExtension;
    std::optional<std::string> text = readWholeFile(backup);
    if (!text)
        return std::nullopt;
    std::optional<PluginListContents> contents = parsePluginListText(*text);
    if (contents) {
        dropDuplicateEntries(contents->entries);
        contents->fromBackup = true;
        reportDamage(backup, *contents);
    }
    if (contents)
        tavlo_log(TAVLO_LOG_WARNING, "'%s' is missing or unreadable; using its backup '%s'",
                  listPath.c_str(), backup.c_str());
    return contents;
}

std::optional<PluginListContents> readContents(const std::string& listPath, bool withExtras) {
    std::optional<PluginListContents> contents = parseListFile(listPath);
    if (!contents)
        return std::nullopt;
    // Entries of one bundle follow one another in a written list: one look at each path.
    std::vector<VST3PluginInfo> kept;
    kept.reserve(contents->entries.size());
    std::string lastPath;
    bool lastKept = false;
    for (VST3PluginInfo& info : contents->entries) {
        if (info.path != lastPath || lastPath.empty()) {
            lastKept = pathPassesEntryCheck(info.path);
            lastPath = info.path;
        }
        if (lastKept)
            kept.push_back(std::move(info));
    }
    contents->entries = std::move(kept);
    if (!withExtras) {
        contents->stamps.clear();
        contents->skipped.clear();
        return contents;
    }
    std::vector<SkippedBundle> skipped;
    for (SkippedBundle& bundle : contents->skipped) {
        std::error_code error;
        if (fs::exists(bundle.path, error))
            skipped.push_back(std::move(bundle));
    }
    contents->skipped = std::move(skipped);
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

std::optional<PluginListContents> readPluginListAsWritten(const std::string& listPath) {
    return parseListFile(listPath);
}

void dropDuplicateEntries(std::vector<VST3PluginInfo>& entries) {
    std::unordered_set<std::string> seen;
    std::unordered_map<std::string, unsigned> perBundle;
    seen.reserve(entries.size());
    size_t kept = 0;
    for (size_t index = 0; index < entries.size(); ++index) {
        // A NUL cannot be in a path, so path NUL id names one class of one bundle.
        std::string key = entries[index].path;
        key += '\0';
        key += entries[index].id;
        if (!seen.insert(std::move(key)).second)
            continue;
        if (++perBundle[entries[index].path] > kMaxClassesPerBundle)
            continue;
        if (kept != index)
            entries[kept] = std::move(entries[index]);
        ++kept;
    }
    entries.resize(kept);
}

namespace {

// JSON holds UTF-8 text without NUL: a path that is not such text cannot be stored (the
// bundle could not be found again under a mended path), so its entries are left out, said
// once per path.
bool storablePath(const std::string& path, std::unordered_set<std::string>& refused) {
    if (path.find('\0') == std::string::npos && toValidUtf8(path) == path)
        return true;
    if (refused.insert(path).second)
        tavlo_log(TAVLO_LOG_WARNING,
                  "[VST3 Scanner] Cannot store the bundle path %s in the list: it is not UTF-8 "
                  "text; its effects are left out",
                  toValidUtf8(path).c_str());
    return false;
}

// Names are only shown: invalid bytes become U+FFFD, and a NUL ends nothing.
std::string storableText(const std::string& text) {
    std::string valid = toValidUtf8(text);
    for (size_t at; (at = valid.find('\0')) != std::string::npos;)
        valid.replace(at, 1, "\xEF\xBF\xBD");
    return valid;
}

// The current file is a list worth keeping as the backup: a readable object with "plugins".
bool fileHoldsAList(const std::string& path) {
    std::optional<std::string> text = readWholeFile(path);
    return text && parsePluginListText(*text).has_value();
}

} // namespace

bool writePluginListContents(const std::string& listPath, const PluginListContents& contents) {
    std::vector<VST3PluginInfo> entries = contents.entries;
    dropDuplicateEntries(entries);
    tavlo_data_t* root = tavlo_data_create();
    tavlo_data_array_t* plugins = tavlo_data_array_create();
    std::unordered_set<std::string> refused;
    for (const VST3PluginInfo& info : entries) {
        if (!storablePath(info.path, refused))
            continue;
        tavlo_data_t* item = tavlo_data_create();
        tavlo_data_set_string(item, "name", storableText(info.name).c_str());
        tavlo_data_set_string(item, "id", storableText(info.id).c_str());
        tavlo_data_set_string(item, "path", info.path.c_str());
        tavlo_data_set_string(item, "pluginName", storableText(info.pluginName).c_str());
        tavlo_data_set_bool(item, "discardable", info.discardable);
        tavlo_data_set_bool(item, "isFX", info.isFX);
        writeTraits(item, info.traits);
        tavlo_data_array_push_back(plugins, item);
        tavlo_data_release(item);
    }
    tavlo_data_set_int(root, "version", kPluginListVersion);
    if (!contents.unsavedReason.empty())
        tavlo_data_set_string(root, "unsaved", storableText(contents.unsavedReason).c_str());
    tavlo_data_set_array(root, "plugins", plugins);
    tavlo_data_array_release(plugins);

    if (!contents.stamps.empty()) {
        // Sorted, so that an unchanged scan gives an unchanged file.
        std::map<std::string, BundleStamp> sorted(contents.stamps.begin(), contents.stamps.end());
        // Each record counts its bundle's entries, so that a reader can tell a lost or moved
        // entry from a bundle that has none.
        std::unordered_map<std::string, long long> counts;
        for (const VST3PluginInfo& info : entries)
            ++counts[info.path];
        tavlo_data_array_t* bundles = tavlo_data_array_create();
        for (const auto& [path, stamp] : sorted) {
            if (!storablePath(path, refused))
                continue;
            tavlo_data_t* item = tavlo_data_create();
            tavlo_data_set_string(item, "path", path.c_str());
            writeStamp(item, stamp);
            auto count = counts.find(path);
            tavlo_data_set_int(item, "entries", count == counts.end() ? 0 : count->second);
            tavlo_data_array_push_back(bundles, item);
            tavlo_data_release(item);
        }
        tavlo_data_set_array(root, "bundles", bundles);
        tavlo_data_array_release(bundles);
    }
    if (!contents.skipped.empty()) {
        tavlo_data_array_t* skipped = tavlo_data_array_create();
        for (const SkippedBundle& bundle : contents.skipped) {
            if (!storablePath(bundle.path, refused))
                continue;
            tavlo_data_t* item = tavlo_data_create();
            tavlo_data_set_string(item, "path", bundle.path.c_str());
            tavlo_data_set_string(item, "reason", storableText(bundle.reason).c_str());
            writeStamp(item, bundle.stamp);
            tavlo_data_array_push_back(skipped, item);
            tavlo_data_release(item);
        }
        tavlo_data_set_array(root, "skipped", skipped);
        tavlo_data_array_release(skipped);
    }

    const std::string temp = tempExtension();
    // A damaged file must not take the place of a good backup: then it is replaced without
    // becoming the backup.
    const std::string backup = listPath + "." + kBackupExtension;
    const bool keepBackup = !fileHoldsAList(listPath) && fileHoldsAList(backup);
    if (keepBackup && access(listPath.c_str(), F_OK) == 0)
        tavlo_log(TAVLO_LOG_WARNING,
                  "[VST3 Scanner] %s holds no readable list; it is replaced, and the backup %s "
                  "is kept",
                  listPath.c_str(), backup.c_str());
    const bool written = tavlo_data_save_json_safe(root, listPath.c_str(), temp.c_str(),
                                                   keepBackup ? nullptr : kBackupExtension);
    tavlo_data_release(root);
    return written;
}

bool writePluginList(const std::string& listPath, const std::vector<VST3PluginInfo>& entries) {
    PluginListContents contents;
    contents.entries = entries;
    return writePluginListContents(listPath, contents);
}

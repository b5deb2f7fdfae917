#include "discovery/bundle_search.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <tavlo/base.h>

namespace fs = std::filesystem;

namespace {

const char* const kBundleExtension = ".vst3";

std::vector<std::string> splitSearchPath(const std::string& list) {
    std::vector<std::string> roots;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        // "a::b" or a trailing ":" name no folder; an empty root would mean the working
        // directory, which nobody intends.
        if (end > start)
            roots.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return roots;
}

// The walk of one root stops when visit returns true. Only descends into real directories
// (default options), so a link to a folder of bundles does not make them found twice.
template <typename Visit> bool walkRoot(const std::string& root, Visit&& visit) {
    if (!fs::exists(fs::status(root)))
        return false;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        const std::string path = it->path().string();
        if (isVST3Bundle(path) && visit(path))
            return true;
    }
    return false;
}

void warnUnreadable(const std::string& folder, const std::error_code& error) {
    tavlo_log(TAVLO_LOG_WARNING, "[VST3 Scanner] Cannot read folder %s: %s; passing over it",
              folder.c_str(), error.message().c_str());
}

// Depth-first walk of one folder that passes over what it cannot read, so one locked folder
// never costs the bundles of every other one. Symbolic links are tested as entries but never
// descended into, like the iterator's default options.
void collectBundles(const std::string& folder, std::unordered_set<std::string>& bundles) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        warnUnreadable(folder, error);
        return;
    }
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        const std::string path = it->path().string();
        // The entry's own type comes with the directory listing; only a link needs a look at
        // its target.
        std::error_code entryError;
        const bool link = it->is_symlink(entryError);
        if (entryError) {
            warnUnreadable(path, entryError);
            continue;
        }
        if (!it->is_directory(entryError))
            continue; // also a dangling link, or one whose target cannot be examined
        if (fs::path(path).filename().extension() == kBundleExtension)
            bundles.insert(path);
        if (!link)
            collectBundles(path, bundles); // a bundle may hold bundles of its own
    }
    if (error)
        warnUnreadable(folder, error);
}

} // namespace

std::vector<std::string> getVST3SearchPaths() {
    const char* override = std::getenv("VST3_PATH");
    if (override && *override)
        return splitSearchPath(override);

    std::vector<std::string> roots{"/usr/lib/vst3", "/usr/local/lib/vst3"};
    if (const char* home = std::getenv("HOME"))
        roots.push_back(std::string(home) + "/.vst3");
    return roots;
}

bool isVST3Bundle(const std::string& path) {
    const fs::path entry(path);
    const fs::file_status status = fs::status(entry); // follows symbolic links
    if (!fs::is_directory(status))
        return false; // also a dangling link, which does not exist
    // path::extension() ignores a leading dot, so a folder named ".vst3" has none.
    return entry.filename().extension() == kBundleExtension;
}

std::unordered_set<std::string> findVST3Bundles() {
    std::unordered_set<std::string> bundles;
    for (const std::string& root : getVST3SearchPaths()) {
        std::error_code error;
        const fs::file_status status = fs::status(root, error);
        if (status.type() == fs::file_type::not_found)
            continue; // an absent root is normal: most machines lack some of them
        if (error) {
            warnUnreadable(root, error);
            continue;
        }
        if (fs::is_directory(status))
            collectBundles(root, bundles);
    }
    return bundles;
}

bool hasVST3Bundles() noexcept {
    try {
        for (const std::string& root : getVST3SearchPaths()) {
            try {
                if (walkRoot(root, [](const std::string&) { return true; }))
                    return true;
            } catch (const fs::filesystem_error&) {
                // An unreadable root (or folder in it) counts as a root without bundles.
            }
        }
    } catch (const std::exception&) {
        // Out of memory while walking: report nothing found rather than end the caller.
    }
    return false;
}

#include "discovery/bundle_search.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

void warnUnreadable(const std::string& folder, int error) {
    const std::string text = std::error_code(error, std::generic_category()).message();
    tavlo_log(TAVLO_LOG_WARNING, "[VST3 Scanner] Cannot read folder %s: %s; passing over it",
              folder.c_str(), text.c_str());
}

bool isNotFound(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// The extension rule of a path's last element: from its last "." on, where a "." at the very
// start does not count (a folder named ".vst3" has none, "A.b.vst3" is a bundle).
bool hasBundleExtension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot && dot != name && std::strcmp(dot, kBundleExtension) == 0;
}

// Names, types and descriptors straight from the kernel: the entry types come with the
// listing (d_type), so a folder costs one open, its reads and one close, and an entry only
// needs a look of its own when it is a link (or the file system gives no type).
class FolderWalk {
  public:
    // stopAtFirst: the walk ends at the first bundle (the existence check needs no more).
    FolderWalk(std::unordered_set<std::string>& bundles, const BundleVisit& visit,
               const std::function<void()>& folderDone, bool stopAtFirst = false)
        : bundles_(bundles), visit_(visit), folderDone_(folderDone), stopAtFirst_(stopAtFirst) {}

    bool stopped() const { return stopAtFirst_ && !bundles_.empty(); }

    // Walks root when it is a folder (a link to one is followed); an absent root is passed
    // over silently, an unreadable one with a warning.
    void walkRoot(const std::string& root) {
        const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            walk(fd, root);
            return;
        }
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            // Absent (most machines lack some roots) or not a folder: nothing to walk.
            struct stat status;
            if (stat(root.c_str(), &status) != 0 ? isNotFound(errno) : !S_ISDIR(status.st_mode))
                return;
        }
        warnUnreadable(root, error);
    }

    // Depth-first walk of the folder open at fd (closed here), whose path text is folder.
    // Passes over what it cannot read, so one locked folder never costs the bundles of every
    // other one. Symbolic links are tested as entries but never descended into.
    void walk(int fd, const std::string& folder) {
        // Each open folder keeps its own buffer, since its children are walked between reads.
        std::unique_ptr<char[]> buffer(new char[kBufferSize]);
        while (!stopped()) {
            const ssize_t got = getdents64(fd, buffer.get(), kBufferSize);
            if (got == 0)
                break;
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                warnUnreadable(folder, errno);
                break;
            }
            for (ssize_t at = 0; at < got && !stopped();) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
                at += entry->d_reclen;
                entryOf(fd, folder, entry->d_name, entry->d_type);
            }
        }
        close(fd);
        if (folderDone_)
            folderDone_();
    }

  private:
    static constexpr size_t kBufferSize = 32768;

    void entryOf(int fd, const std::string& folder, const char* name, unsigned char type) {
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            return;
        if (type == DT_UNKNOWN) {
            struct stat status;
            if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                warnUnreadable(folder + "/" + name, errno);
                return;
            }
            type = S_ISLNK(status.st_mode) ? DT_LNK : S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
        }
        const bool link = type == DT_LNK;
        if (link) {
            struct stat target;
            if (fstatat(fd, name, &target, 0) != 0 || !S_ISDIR(target.st_mode))
                return; // a dangling link, or one whose target cannot be examined
        } else if (type != DT_DIR) {
            return;
        }
        std::string path = folder + "/" + name;
        bool lookInside = !link;
        if (hasBundleExtension(name)) {
            if (visit_ && !visit_(path, fd, name))
                lookInside = false;
            bundles_.insert(path);
        }
        if (!lookInside || stopped())
            return;
        // A bundle may hold bundles of its own. O_NOFOLLOW: a link put in place of the folder
        // since the listing is not followed either.
        const int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            warnUnreadable(path, errno);
            return;
        }
        walk(child, path);
    }

    std::unordered_set<std::string>& bundles_;
    const BundleVisit& visit_;
    const std::function<void()>& folderDone_;
    const bool stopAtFirst_;
};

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

std::unordered_set<std::string> findVST3Bundles(const BundleVisit& visit,
                                                const std::function<void()>& folderDone) {
    std::unordered_set<std::string> bundles;
    FolderWalk walk(bundles, visit, folderDone);
    for (const std::string& root : getVST3SearchPaths())
        walk.walkRoot(root);
    return bundles;
}

// The same walk as the scan's, so that the start check and the scan agree on what is there:
// an unreadable folder or a looping link before the bundles does not hide them.
bool hasVST3Bundles() noexcept {
    try {
        std::unordered_set<std::string> bundles;
        const BundleVisit noVisit; // the walk keeps references to these
        const std::function<void()> noSignal;
        FolderWalk walk(bundles, noVisit, noSignal, true);
        for (const std::string& root : getVST3SearchPaths()) {
            walk.walkRoot(root);
            if (walk.stopped())
                return true;
        }
    } catch (const std::exception&) {
        // Out of memory while walking: report nothing found rather than end the caller.
    }
    return false;
}

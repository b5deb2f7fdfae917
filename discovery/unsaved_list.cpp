#include "discovery/unsaved_list.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder this user owns and no one else may write into: a file there cannot be swapped by
// another user.
bool privateFolder(const std::string& folder) {
    struct stat status;
    return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == getuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && privateFolder(runtime))
        return runtime;
    const std::string folder = "/tmp/orvane-" + std::to_string(static_cast<long>(getuid()));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return privateFolder(folder) ? folder : std::string();
}

// FNV-1a: the same list path always gives the same name, different ones (almost) never.
std::string nameOf(const std::string& listPath) {
    uint64_t hash = 14695981039346656037ULL;
    for (const char c : listPath) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    char text[48];
    std::snprintf(text, sizeof text, "orvane-unsaved-%016llx.json",
                  static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

std::string unsavedListPath(const std::string& listPath) {
    const std::string folder = runtimeFolder();
    return folder.empty() ? std::string() : folder + "/" + nameOf(listPath);
}

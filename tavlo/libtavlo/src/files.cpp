// Folders, whole-file reads and paths beside the executable. Any thread.
#include <tavlo/base.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "owned-text.h"

namespace {

// stat follows symbolic links, so a link to a folder counts as one.
bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool makeOneDir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) == 0)
        return true;
    // Another thread or process may have created it meanwhile; a file of that name is an error.
    return errno == EEXIST && isDirectory(path);
}

} // namespace

extern "C" {

// Creates each missing parent from the left. "/a/b//c/" loses its last slash, then "/a", "/a/b"
// and finally "/a/b//c" are made.
int tavlo_make_dirs(const char* path) {
    if (!path || !*path)
        return -1;
    std::string full(path);
    // Stops at one character so that "/" itself survives.
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();
    if (isDirectory(full))
        return 0;
    for (size_t slash = full.find('/', 1); slash != std::string::npos;
         slash = full.find('/', slash + 1)) {
        // A doubled slash would only name the parent just made.
        if (full[slash - 1] == '/')
            continue;
        if (!makeOneDir(full.substr(0, slash)))
            return -1;
    }
    return makeOneDir(full) ? 0 : -1;
}

char* tavlo_read_text_file(const char* path) {
    if (!path)
        return nullptr;
    FILE* file = fopen(path, "rbe");
    if (!file)
        return nullptr;
    std::string text;
    char chunk[16384];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must
    // be asked before fclose.
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed)
        return nullptr;
    // Drops a UTF-8 byte order mark so that the text starts with its real first character.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    return tavlo::newOwnedText(text);
}

char* tavlo_executable_path(const char* name) {
    char buffer[4096];
    ssize_t len = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (len <= 0)
        return nullptr;
    // readlink does not terminate the buffer, so the length has to come from its result.
    std::string path(buffer, size_t(len));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return nullptr;
    // Keeps the slash: "/opt/bin/app" becomes "/opt/bin/", ready for name.
    path.resize(slash + 1);
    if (name)
        path += name;
    return tavlo::newOwnedText(path);
}

} // extern "C"

/*
 * Stamps a bundle from file metadata alone, with one shared routine behind both ways of naming the
 * bundle.
 */
#include "scanner/bundle_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool statStamp(int folderFd, const std::string& path, BundleStamp& stamp) {
    struct stat status;
    if (::fstatat(folderFd, path.c_str(), &status, 0) != 0)
        return false;
    // Whole seconds and the remainder become one count: 5 s and 20 ns give 5000000020.
    stamp.mtimeNs = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL +
                    static_cast<long long>(status.st_mtim.tv_nsec);
    stamp.size = static_cast<long long>(status.st_size);
    return true;
}

// bundle is the bundle's path, relative to folderFd or absolute.
BundleStamp stampOf(int folderFd, const std::string& bundle) {
    // Keeps its default, unknown value if both looks fail, since statStamp writes only after a
    // successful call.
    BundleStamp stamp;
    const std::string binary =
        bundle + "/Contents/x86_64-linux/" + pluginNameFromPath(bundle) + ".so";
    if (!statStamp(folderFd, binary, stamp))
        statStamp(folderFd, bundle, stamp);
    return stamp;
}

} // namespace

BundleStamp currentBundleStamp(const std::string& bundlePath) {
    // AT_FDCWD resolves a relative path against the current directory.
    return stampOf(AT_FDCWD, bundlePath);
}

BundleStamp currentBundleStamp(int folderFd, const char* name) {
    return stampOf(folderFd, name);
}

#include "scanner/bundle_stamp.h"

#include <sys/stat.h>

namespace {

bool statStamp(const std::string& path, BundleStamp& stamp) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return false;
    stamp.mtimeNs = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL +
                    static_cast<long long>(status.st_mtim.tv_nsec);
    stamp.size = static_cast<long long>(status.st_size);
    return true;
}

} // namespace

BundleStamp currentBundleStamp(const std::string& bundlePath) {
    BundleStamp stamp;
    const std::string binary =
        bundlePath + "/Contents/x86_64-linux/" + pluginNameFromPath(bundlePath) + ".so";
    if (!statStamp(binary, stamp))
        statStamp(bundlePath, stamp);
    return stamp;
}

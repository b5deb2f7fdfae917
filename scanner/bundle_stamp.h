#pragma once
// The stamp of a bundle as it is on disk now. Scanner thread.
#include <string>

#include "discovery/plugin_list_file.h"

// Modification time and size of the bundle's binary (Contents/x86_64-linux/<stem>.so,
// symbolic links followed); of the bundle folder itself when it has no binary. Unknown
// (size -1) when neither can be examined.
BundleStamp currentBundleStamp(const std::string& bundlePath);

// The same for the bundle named name in the folder open at folderFd (as the bundle walk
// reports it), so that the look resolves only the path below that folder.
BundleStamp currentBundleStamp(int folderFd, const char* name);

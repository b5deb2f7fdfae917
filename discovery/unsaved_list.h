#pragma once
// Where a scan's list goes for this run when the configuration folder cannot take it (it is
// read-only, a file stands in its place, the disk is full): a file of the user's own in the
// runtime folder, named after the list path, which the module reads once and removes. The
// scanner then prints "VST3_SCAN_UNSAVED" instead of "VST3_SCAN_DONE", and the file says why
// the list could not be saved ("unsaved" beside "plugins").
#include <string>

// The path for listPath's unsaved list: $XDG_RUNTIME_DIR when it is an absolute folder, else
// /tmp/orvane-<uid>, created with mode 0700 and used only when it is this user's folder that
// nobody else may write. Empty when there is no such folder. Any thread (the scanner's only
// thread; the module's scanner reader).
std::string unsavedListPath(const std::string& listPath);

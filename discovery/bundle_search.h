#pragma once
// Finding installed VST3 bundles: directories named *.vst3 under the VST3 search roots.
// Shared by the module (existence check at load and before a rescan) and the scanner.
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// Search roots in order, built anew on every call: the colon-separated folders of VST3_PATH
// when it is set and non-empty, else "/usr/lib/vst3", "/usr/local/lib/vst3" and, when HOME is
// set, HOME + "/.vst3". Any thread.
std::vector<std::string> getVST3SearchPaths();

// Told about each bundle the walk finds, before the walk looks inside it: path is the
// bundle's path, folderFd an open descriptor of the folder holding it and name its name
// there (so a look at the bundle's files need not resolve the whole path again). False keeps
// the walk out of the bundle: the caller knows what it holds. Called on the walking thread.
using BundleVisit = std::function<bool(const std::string& path, int folderFd, const char* name)>;

// Every bundle path under every root, unique by exact text, in no order. Symbolic links to
// directories are reported when named *.vst3 but never descended into. A root or folder that
// cannot be read is passed over with a warning naming it ("[VST3 Scanner] Cannot read folder
// %s: %s; passing over it"), so one locked folder never hides the bundles of the others.
// With a visit, a bundle it declines is reported but not walked into (bundles nested in it
// are then not found). folderDone, when given, is called after each folder read, so a caller
// can tell that the walk moves on. Does not throw file-system errors (only std::bad_alloc).
// Any thread (the scanner's only thread).
std::unordered_set<std::string> findVST3Bundles(const BundleVisit& visit = {},
                                                const std::function<void()>& folderDone = {});

// True as soon as one bundle is found. Walks as findVST3Bundles does: an unreadable folder or
// a link that loops is passed over with the same warning and the walk goes on, so the start
// check never hides bundles the scan would list. Never throws, because it runs on the host's
// start-up path. Any thread.
bool hasVST3Bundles() noexcept;

// The bundle test for one directory entry: exists and is a directory with symbolic links
// followed, and its last element has the extension ".vst3" exactly. Throws
// std::filesystem::filesystem_error when the entry's status cannot be read. Any thread.
bool isVST3Bundle(const std::string& path);

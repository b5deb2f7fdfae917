#include "scanner/scan_flow.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <tavlo/base.h>

#include "discovery/bundle_search.h"
#include "discovery/plugin_list_file.h"
#include "discovery/unsaved_list.h"
#include "scanner/protocol_channel.h"
#include "scanner/scan_cache.h"
#include "scanner/scan_lock.h"

namespace {

const char* const kCacheLabel = "Loaded cache & non-cacheable VST3s";
const char* const kFullScanLabel = "Completed scan";

int failScan() {
    std::fputs("Scan failed\n", stderr);
    return 1;
}

size_t countEffects(const std::vector<VST3PluginInfo>& entries) {
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
                                             [](const VST3PluginInfo& info) { return info.isFX; }));
}

// An unchanged scan leaves the file alone: no rewrite, no fsync, no new backup.
bool sameContents(const PluginListContents& a, const PluginListContents& b) {
    return a.entries == b.entries && a.stamps == b.stamps && a.skipped == b.skipped;
}

// Why a file beside listPath cannot be written: the save's own failure is told by the
// system's error of the step that failed, which the save does not keep, so a small file
// takes the same steps (create, write, flush to disk).
std::string whyNotWritable(const std::string& listPath) {
    const std::string probe = listPath + ".probe." + std::to_string(static_cast<long>(getpid()));
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::strerror(errno);
    const std::string block(65536, ' ');
    int error = 0;
    if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
        error = errno ? errno : ENOSPC;
    else if (fsync(fd) != 0)
        error = errno;
    close(fd);
    unlink(probe.c_str());
    return error ? std::strerror(error) : "the list file could not be written";
}

// The configuration folder did not take the list: it goes where the module finds it for this
// run (unsaved_list.h), with the reason, and the module is told so by its own token. Exit 1:
// the list was not saved, and the user hears it.
int handOverUnsaved(const std::string& listPath, PluginListContents next,
                    const std::string& reason) {
    std::fprintf(stderr,
                 "[VST3 Scanner] The plug-in list could not be saved to %s (%s); this scan's "
                 "list is used for this run only\n",
                 listPath.c_str(), reason.c_str());
    const std::string unsaved = unsavedListPath(listPath);
    next.unsavedReason = reason;
    if (unsaved.empty() || !writePluginListContents(unsaved, next))
        return failScan();
    printToken("VST3_SCAN_UNSAVED\n");
    return 1;
}

bool writeIfChanged(const std::string& listPath, const PluginListContents& next,
                    const std::optional<PluginListContents>& previous) {
    // Only a list read from the file itself makes a rewrite unnecessary; one read from the
    // backup means the file is gone or broken.
    if (previous && !previous->fromBackup && sameContents(*previous, next))
        return true;
    return writePluginListContents(listPath, next);
}

// Steps from the cache to the token; every exception ends here in runScanner.
int scanAndWrite(const std::string& listPath, const ScanOptions& options, uint64_t startNs,
                 const std::string& folderProblem) {
    std::optional<ScanLock> lock;
    if (!listPath.empty())
        lock.emplace(listPath); // one scan at a time; the next one reuses this one's list

    std::optional<PluginListContents> previous;
    std::optional<ScanCache> cache;
    if (!listPath.empty() && !options.rescan) {
        previous = readPluginListAsWritten(listPath);
        if (previous)
            cache = cacheFromContents(*previous);
    }

    InFlightRecord record(listPath);
    const PluginListContents next = scanFoundBundles(findBundles(cache ? &*cache : nullptr),
                                                     cache ? &*cache : nullptr, options, &record);
    const char* label = cache && !next.entries.empty() ? kCacheLabel : kFullScanLabel;
    if (next.entries.empty())
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Error when scanning for VST3.\n");

    const long long elapsedMs = static_cast<long long>((tavlo_time_ns() - startNs) / 1000000);
    std::fprintf(stderr, "[VST3 Scanner] %s in %lld ms, found %zu plugins\n", label, elapsedMs,
                 countEffects(next.entries));
    std::fflush(stderr);

    if (listPath.empty())
        return failScan();
    if (!folderProblem.empty())
        return handOverUnsaved(listPath, next, folderProblem);
    if (!writeIfChanged(listPath, next, previous))
        return handOverUnsaved(listPath, next, whyNotWritable(listPath));
    printToken("VST3_SCAN_DONE\n");
    return 0;
}

} // namespace

bool fullScan(VST3Scanner& scanner, const ScanOptions& options) {
    PluginListContents next = scanFoundBundles(findBundles(nullptr), nullptr, options);
    scanner.result = std::move(next.entries);
    return !scanner.result.empty();
}

int runScanner(int argc, char** argv) {
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    takeProtocolChannel(); // before any bundle code can print on standard output
    // An option is never a list path: "--help" would otherwise become a file of that name.
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "Usage: %s <vst3list.json>\n", argc > 0 ? argv[0] : "orvane-scanner");
        return 1;
    }

    const std::string listPath = argv[1];
    const ScanOptions options = readScanOptions(argc, argv);
    // A folder that cannot be made does not waste the scan: its list is handed over unsaved.
    std::string folderProblem;
    const size_t slash = listPath.rfind('/');
    if (slash != std::string::npos) {
        const std::string folder = listPath.substr(0, slash + 1);
        errno = 0;
        if (tavlo_make_dirs(folder.c_str()) == -1) {
            const int error = errno;
            std::fprintf(stderr, "Cannot create cache directory: %s\n", folder.c_str());
            // EEXIST: something other than a folder stands on the way.
            folderProblem = "the folder " + folder + " cannot be created: " +
                            (error == EEXIST ? "a file stands in its way"
                             : error         ? std::strerror(error)
                                             : "unknown error");
        }
    }

    if (!hasVST3Bundles()) {
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] No VST3 were found\n");
        printToken("NO_VST3\n");
        return failScan();
    }

    const uint64_t startNs = tavlo_time_ns();
    try {
        return scanAndWrite(listPath, options, startNs, folderProblem);
    } catch (const std::exception& error) {
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Scan aborted by an exception: %s\n",
                  error.what());
    } catch (...) {
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Scan aborted by an unknown exception\n");
    }
    return failScan();
}

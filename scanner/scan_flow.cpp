#include "scanner/scan_flow.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include <tavlo/base.h>

#include "discovery/bundle_search.h"
#include "discovery/plugin_list_file.h"
#include "scanner/class_reader.h"
#include "scanner/scan_cache.h"

namespace {

const char* const kCacheLabel = "Loaded cache & non-cacheable VST3s";
const char* const kFullScanLabel = "Completed scan";

// A token is one write followed by a flush, so the module's reader sees it while the
// process may still be ending.
void printToken(const char* token) {
    std::fputs(token, stdout);
    std::fflush(stdout);
}

int failScan() {
    std::fputs("Scan failed\n", stderr);
    return 1;
}

void sortResult(VST3Scanner& scanner) {
    std::sort(scanner.result.begin(), scanner.result.end(), pluginListLess);
}

// The cache way. Empty result when there is no cache or it gave nothing.
void scanWithCache(VST3Scanner& scanner, const std::string& listPath) {
    std::optional<BundleCache> cache = loadCache(listPath);
    if (!cache)
        return;
    reconcileCache(*cache, scanner);
    for (auto& [path, bundle] : *cache) {
        if (bundle.discardable) {
            loadModuleClasses(scanner, path);
        } else {
            scanner.result.insert(scanner.result.end(), bundle.entries.begin(),
                                  bundle.entries.end());
        }
    }
    cache.reset();
    sortResult(scanner);
}

size_t countEffects(const VST3Scanner& scanner) {
    return static_cast<size_t>(std::count_if(scanner.result.begin(), scanner.result.end(),
                                             [](const VST3PluginInfo& info) { return info.isFX; }));
}

// Steps from the cache to the token; every exception ends here in runScanner.
int scanAndWrite(VST3Scanner& scanner, const std::string& listPath, uint64_t startNs) {
    const char* label = kCacheLabel;
    if (!listPath.empty())
        scanWithCache(scanner, listPath);
    if (scanner.result.empty()) {
        label = kFullScanLabel;
        if (!fullScan(scanner))
            tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Error when scanning for VST3.\n");
    }

    const long long elapsedMs = static_cast<long long>((tavlo_time_ns() - startNs) / 1000000);
    std::fprintf(stderr, "[VST3 Scanner] %s in %lld ms, found %zu plugins\n", label, elapsedMs,
                 countEffects(scanner));
    std::fflush(stderr);

    if (listPath.empty() || !writePluginList(listPath, scanner.result))
        return failScan();
    printToken("VST3_SCAN_DONE\n");
    return 0;
}

} // namespace

bool fullScan(VST3Scanner& scanner) {
    scanner.result.clear();
    for (const std::string& path : findVST3Bundles())
        scanBundle(scanner, path);
    sortResult(scanner);
    return !scanner.result.empty();
}

int runScanner(int argc, char** argv) {
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // An option is never a list path: "--help" would otherwise become a file of that name.
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "Usage: %s <vst3list.json>\n", argc > 0 ? argv[0] : "orvane-scanner");
        return 1;
    }

    const std::string listPath = argv[1];
    const size_t slash = listPath.rfind('/');
    if (slash != std::string::npos) {
        const std::string folder = listPath.substr(0, slash + 1);
        if (tavlo_make_dirs(folder.c_str()) == -1) {
            std::fprintf(stderr, "Cannot create cache directory: %s\n", folder.c_str());
            return 1;
        }
    }

    VST3Scanner scanner;
    if (!hasVST3Bundles()) {
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] No VST3 were found\n");
        printToken("NO_VST3\n");
        return failScan();
    }

    const uint64_t startNs = tavlo_time_ns();
    try {
        return scanAndWrite(scanner, listPath, startNs);
    } catch (const std::exception& error) {
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Scan aborted by an exception: %s\n",
                  error.what());
    } catch (...) {
        tavlo_log(TAVLO_LOG_ERROR, "[VST3 Scanner] Scan aborted by an unknown exception\n");
    }
    return failScan();
}

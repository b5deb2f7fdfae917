#include "scanner/scan_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Seconds, fractions allowed; nothing for text that is not a positive number.
bool parseSeconds(const char* text, std::chrono::milliseconds& timeout) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
        return false;
    timeout = std::chrono::milliseconds(std::max(1LL, std::llround(seconds * 1000.0)));
    return true;
}

bool parseJobs(const char* text, unsigned& jobs) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 256)
        return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

// Loading bundles is mostly their own start-up code on one core each; half the machine keeps
// the host responsive while a cold scan runs.
unsigned defaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores / 2, 1u, 8u);
}

} // namespace

ScanOptions readScanOptions(int argc, char** argv) {
    ScanOptions options;
    options.limits.jobs = defaultJobs();
    parseSeconds(std::getenv("ORVANE_SCAN_TIMEOUT"), options.limits.timeout);
    parseJobs(std::getenv("ORVANE_SCAN_JOBS"), options.limits.jobs);
    for (int index = 2; index < argc; ++index) {
        const char* argument = argv[index];
        if (std::strcmp(argument, "--rescan") == 0)
            options.rescan = true;
        else if (std::strcmp(argument, "--timeout") == 0 && index + 1 < argc)
            parseSeconds(argv[++index], options.limits.timeout);
        else if (std::strcmp(argument, "--jobs") == 0 && index + 1 < argc)
            parseJobs(argv[++index], options.limits.jobs);
    }
    return options;
}

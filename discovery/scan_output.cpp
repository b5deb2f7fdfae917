#include "discovery/scan_output.h"

namespace {

bool containsLine(std::string_view output, std::string_view token) {
    for (size_t at = output.find(token); at != std::string_view::npos;
         at = output.find(token, at + 1)) {
        const std::string_view rest = output.substr(at + token.size());
        if (rest.substr(0, 1) == "\n" || rest.substr(0, 2) == "\r\n")
            return true;
    }
    return false;
}

} // namespace

ScanOutcome parseScanOutput(std::string_view output) {
    if (containsLine(output, "NO_VST3"))
        return ScanOutcome::Empty;
    if (containsLine(output, "VST3_SCAN_DONE"))
        return ScanOutcome::Ready;
    return ScanOutcome::Pending;
}

#include "discovery/scan_output.h"

namespace {

constexpr std::string_view kDoneToken = "VST3_SCAN_DONE";
constexpr std::string_view kEmptyToken = "NO_VST3";
constexpr std::string_view kUnsavedToken = "VST3_SCAN_UNSAVED";
// The longest form, "VST3_SCAN_UNSAVED\r\n", less the one byte that must be new.
constexpr size_t kKeptTail = kUnsavedToken.size() + 2 - 1;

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
    if (containsLine(output, kEmptyToken))
        return ScanOutcome::Empty;
    if (containsLine(output, kDoneToken))
        return ScanOutcome::Ready;
    if (containsLine(output, kUnsavedToken))
        return ScanOutcome::Unsaved;
    return ScanOutcome::Pending;
}

ScanOutcome ScanOutputReader::feed(std::string_view chunk) {
    // A token completed by this chunk ends inside it, so it starts at most kKeptTail bytes
    // before it: tail + chunk holds it, and no token is found twice because the search always
    // stops at the first outcome.
    std::string window = tail_;
    window.append(chunk);
    const ScanOutcome outcome = parseScanOutput(window);
    const size_t keep = window.size() < kKeptTail ? window.size() : kKeptTail;
    tail_.assign(window, window.size() - keep, keep);
    return outcome;
}

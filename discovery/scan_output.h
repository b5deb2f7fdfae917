#pragma once
// The scanner's standard-output protocol as the module reads it.
#include <string_view>

// What the scanner's output says so far.
enum class ScanOutcome {
    Pending, // no complete token yet: keep reading
    Ready,   // "VST3_SCAN_DONE" + LF or CRLF: the list file has been written
    Empty,   // "NO_VST3" + LF or CRLF: nothing to scan; wins over Ready when both appear
};

// Searches the whole output read so far; a token may stand anywhere, also after other text
// printed by effects the scanner loaded. Pure; any thread (the scanner reader).
ScanOutcome parseScanOutput(std::string_view output);

#pragma once
// The scanner's standard-output protocol as the module reads it.
#include <string>
#include <string_view>

// What the scanner's output says so far.
enum class ScanOutcome {
    Pending, // no complete token yet: keep reading
    Ready,   // "VST3_SCAN_DONE" + LF or CRLF: the list file has been written
    Empty,   // "NO_VST3" + LF or CRLF: nothing to scan; wins over Ready when both appear
    Unsaved, // "VST3_SCAN_UNSAVED" + LF or CRLF: a list for this run only (unsaved_list.h)
};

// Searches the whole output read so far; a token may stand anywhere, also after other text.
// Pure; any thread (the scanner reader).
ScanOutcome parseScanOutput(std::string_view output);

// The same search fed chunk by chunk, in time linear in what is read: each chunk is searched
// once together with the few bytes before it that could start a token split across reads, and
// nothing else read is kept. Scanner reader thread.
class ScanOutputReader {
  public:
    // The outcome once this chunk has arrived (Empty wins within one chunk).
    ScanOutcome feed(std::string_view chunk);

  private:
    std::string tail_; // last bytes read, at most one token and its line end minus one byte
};

#pragma once
// The scanner program's main flow. Scanner thread (the program has one).
#include "scanner/scan_options.h"
#include "scanner/scan_result.h"

// Scans every bundle found into a fresh, sorted result, ignoring any previous list. True when
// it is not empty.
bool fullScan(VST3Scanner& scanner, const ScanOptions& options = {});

// The whole program: argument, folder, existence check, lock, cache or full scan, timing
// line, write (skipped when nothing changed), token. Returns the exit status (0 exactly when
// "VST3_SCAN_DONE" was printed). Usage: orvane-scanner <vst3list.json> [--rescan]
// [--timeout SECONDS] [--jobs N].
int runScanner(int argc, char** argv);

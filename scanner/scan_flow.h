#pragma once
// The scanner program's main flow. Scanner thread (the program has one).
#include "scanner/scan_result.h"

// Scans every bundle found into a fresh, sorted result. True when it is not empty.
bool fullScan(VST3Scanner& scanner);

// The whole program: argument, folder, existence check, cache or full scan, timing line,
// write, token. Returns the exit status (0 exactly when "VST3_SCAN_DONE" was printed).
int runScanner(int argc, char** argv);

#pragma once
// How one scanner run is asked to work. Scanner thread.
#include "scanner/isolated_load.h"

struct ScanOptions {
    bool rescan = false; // "--rescan": ignore the previous list and the bundles it gave up
    IsolationLimits limits;
};

// Options follow the list path: "--rescan", "--timeout SECONDS", "--jobs N". The environment
// gives the defaults for the last two (ORVANE_SCAN_TIMEOUT, ORVANE_SCAN_JOBS), so a host
// that starts the scanner itself can still set them. Unknown arguments are ignored.
ScanOptions readScanOptions(int argc, char** argv);

// orvane-scanner: builds the plug-in list in a process of its own, so that a faulty bundle
// cannot take the host down. Usage: orvane-scanner <vst3list.json>
#include "scanner/scan_flow.h"

int main(int argc, char** argv) {
    return runScanner(argc, argv);
}

#pragma once
// The scanner's token output. Plug-in code may print anything on standard output; if that were
// the protocol channel, a bundle could fake "VST3_SCAN_DONE" or "NO_VST3". So before any
// bundle is read, the tokens move to a private copy of the original standard output and fd 1
// is pointed at standard error, where whatever a plug-in prints ends up in the host's log.
// Scanner thread (the program has one).

// Call first thing in main. Safe to call once only.
void takeProtocolChannel();

// Writes the token in one write on the protocol channel (fd 1 when takeProtocolChannel could
// not move it).
void printToken(const char* token);

// A sign of life for the module's watchdog, "VST3_SCAN_PROGRESS\n" on the protocol channel (no
// token, so readers that do not know it pass it over), at most every kProgressIntervalMs
// however often it is called, and not before the first interval has passed. Called where the scan
// moves on: each folder walked, each bundle read, each turn of the loader loop and of the wait for
// the scan lock. A scanner stuck in a system call (a folder on a dead network mount) prints none,
// and the module ends it.
void printProgress();
inline constexpr int kProgressIntervalMs = 200;

// In a loader child right after the fork: bundle code gets no handle on the channel.
void closeProtocolChannel();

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

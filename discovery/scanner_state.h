#pragma once
// Module-wide state of the scanner launcher, shared by its implementation files only.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <tavlo/base.h>

#include "discovery/plugin_list.h"

namespace scanner_state {

// What may still be done to the scanner process. The pid may only be signalled while the
// child is not reaped, otherwise it could name an unrelated process.
enum class ProcessState {
    None,    // no scanner process (never started, or closed)
    Running, // started and not yet reaped: stopScanner may kill it by pid
    Reaping, // the reader is closing the pipe and reaping it: no more signals
};

struct Process {
    std::mutex mutex;
    ProcessState state = ProcessState::None;
    int pid = -1;
};

// Lets stopScanner wait for the reader with a bound instead of a bare join.
struct ReaderDone {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = true;
};

// The running scanner's pipe: written by startScanner before the reader exists, afterwards
// only by the reader thread, which closes it.
extern tavlo_pipe_t* scannerPipe;
extern Process process;
extern ReaderDone readerDone;
// At most one reader thread. Written and joined only by startScanner/stopScanner.
extern std::thread scannerThread;

// Replaces the published list (null frees it). Any thread.
void publishPluginList(std::shared_ptr<const VST3PluginList> list);

// Waits for the scanner to end without reaping it, so stopScanner may still signal its pid
// meanwhile, then closes the pipe (which reaps it) and clears scannerPipe. Reader thread, or
// startScanner when no reader could be started.
void closeScannerPipe(tavlo_pipe_t* pipe);

// "Available plugins:" and one line per effect. Reader thread.
void logAvailablePlugins(const VST3PluginList& list);

// True on the reader thread (debug checks).
bool onReaderThread();

} // namespace scanner_state

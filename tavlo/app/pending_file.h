#pragma once
// Outputs are written to a temporary file next to their final name and renamed into place only
// once they are complete, so that a render that fails, is interrupted or fills the disk never
// leaves a shortened file under the final name, and a file already there stays as it was.
//
// The temporary name is unique per process and per file (".NAME.tmp-PID-N" in the same
// folder), so that parallel renders saving the same path never write into each other's file.
// A device or pipe under the final name (/dev/null) is written in place, and a symbolic link
// is followed, so that the rename replaces the file it names.
// Every temporary file in use is listed where the handler of the termination signals can find
// it without allocating (installRenderSignalHandlers).
#include <cstddef>
#include <string>

class PendingFile {
  public:
    // Command thread. Picks the temporary name for finalPath and lists it for the signal
    // handler; nothing is created yet. CommandError (exit 1) when too many are in use.
    explicit PendingFile(const std::string& finalPath);
    // The same for a temporary name the caller chose (one with a uniqueTemporarySuffix()).
    PendingFile(const std::string& finalPath, const std::string& temporaryPath);
    // Command thread: removes the temporary file unless it was committed.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where to write.
    const std::string& path() const { return temporary_; }
    const std::string& finalPath() const { return final_; }
    // Command thread: renames the temporary file to the final name. False with a one-line
    // reason when the rename fails (the temporary file is then removed).
    bool commit(std::string& error);
    // Command thread: the caller has moved the temporary file into place itself.
    void markCommitted() { committed_ = true; }

  private:
    std::string final_;
    std::string temporary_;
    size_t slot_; // in the signal handler's table; past its end when written in place
    bool committed_ = false;
};

// Any thread: where a file written under finalPath really goes, through symbolic links, so
// that a rename into place replaces the file a link names and not the link.
std::string resolvedTarget(const std::string& finalPath);

// Any thread: "tmp-PID-N", unique within the process and among processes.
std::string uniqueTemporarySuffix();

// Main thread, before any other thread starts. On SIGINT, SIGTERM or SIGHUP removes every
// listed temporary file, prints one line and exits with 128 + the signal number.
void installRenderSignalHandlers();

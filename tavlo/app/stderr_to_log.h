#pragma once
// While an effect is loaded into this process, what its code writes to standard error (DSP
// libraries' asserts, "samplerate mismatch" notes) goes to the log instead of the terminal.
// Standard error is pointed at an unlinked temporary file (a file, not a pipe, so that no
// writer can ever block on it) and restored when the object goes; the text then becomes info
// lines of the log, which the terminal shows only in verbose mode. Command thread.
#include <string>

class StderrToLog {
  public:
    // Inactive (standard error untouched) when active is false, or when no file can be made.
    explicit StderrToLog(bool active);
    ~StderrToLog();
    StderrToLog(const StderrToLog&) = delete;
    StderrToLog& operator=(const StderrToLog&) = delete;

  private:
    int savedFd_ = -1;   // the terminal's standard error while redirected
    int captureFd_ = -1; // the temporary file
};

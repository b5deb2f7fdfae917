#pragma once
// The one error type of the command-line layer: a message for the user and the exit code.
// Thrown only inside the application's own code, never through a host callback.
#include <stdexcept>
#include <string>

// Exit codes of the tavlo program.
enum ExitCode {
    exitSuccess = 0,
    exitFailure = 1, // the work itself failed (write error, chain stopped returning audio)
    exitUsage = 2,   // bad command line, or a missing or unreadable input
};

class CommandError : public std::runtime_error {
  public:
    CommandError(int exitCode, const std::string& message)
        : std::runtime_error(message), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

  private:
    int exitCode_;
};

// Shorthand for the common case of a command-line or input problem.
inline CommandError usageError(const std::string& message) {
    return CommandError(exitUsage, message);
}

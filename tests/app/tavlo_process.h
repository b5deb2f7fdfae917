#pragma once
// Runs the built tavlo program as a child process and collects what it printed.
#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1; // exit status, or 128 + signal for a child ended by a signal
    std::string out;
    std::string err;
};

// Runs program with arguments; the child inherits the environment of the test.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments);

// The lines of text, without empty ones.
std::vector<std::string> nonEmptyLines(const std::string& text);

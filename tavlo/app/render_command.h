#pragma once
// `tavlo render IN.wav OUT.wav [options]`: plays a file through a filter chain and writes
// what comes out.
#include <string>
#include <vector>

// Main thread: the whole command; returns the exit code (CommandError for early failures).
int runRender(int& argc, char** argv, const std::vector<std::string>& arguments);

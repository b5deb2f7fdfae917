#pragma once
// `tavlo plugins`: the VST3 effects the orvane module offers, once its scan is over, with
// class ids and bundle paths, and the scanner's timing line.
#include <string>
#include <vector>

// Main thread: the whole command; returns the exit code.
int runPlugins(int& argc, char** argv, const std::vector<std::string>& arguments);

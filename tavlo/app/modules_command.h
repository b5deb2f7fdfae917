#pragma once
// `tavlo modules`: the modules of the plug-in folder, what became of each, and the source
// types registered once they had loaded.
#include <string>
#include <vector>

// Main thread: the whole command; returns the exit code.
int runModules(int& argc, char** argv, const std::vector<std::string>& arguments);

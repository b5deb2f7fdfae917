#pragma once
#include <string>
#include <vector>

// `tavlo params EFFECT` or `tavlo params --vst3 BUNDLE --class ID`, with --json and --layout:
// the effect's parameters. Main thread; returns the exit code.
int runParams(int& argc, char** argv, const std::vector<std::string>& arguments);

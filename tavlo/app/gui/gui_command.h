#pragma once
// `tavlo gui`: the host's main window on the application's threads.
#include <string>
#include <vector>

// Main thread: runs the window until it is closed (or SIGTERM / SIGINT); 0 after a clean
// shutdown. CommandError for a bad command line.
int runGui(int& argc, char** argv, const std::vector<std::string>& arguments);

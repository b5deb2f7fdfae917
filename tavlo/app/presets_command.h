#pragma once
#include <string>
#include <vector>

// tavlo presets EFFECT: the preset files of the effect of that name in the VST3 preset folders.
int runPresets(int& argc, char** argv, const std::vector<std::string>& arguments);

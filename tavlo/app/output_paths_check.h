#pragma once
// The files a render writes must differ from the files it reads and from each other: a plot
// or a saved scene over the input would destroy it, and two outputs under one name would leave
// only the one renamed last. Any thread (before a render starts writing).
#include <string>
#include <utility>
#include <vector>

// One file with what the command calls it ("the input", "--plot").
using NamedPath = std::pair<std::string, std::string>; // path, role

// CommandError (exit 2) naming both roles when a written file is one of the read files or
// another written file. Empty paths are not given.
void refuseClashingOutputs(const std::vector<NamedPath>& written,
                           const std::vector<NamedPath>& read);

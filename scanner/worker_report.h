#pragma once
// What a bundle's loader child sends back to the scanner through its pipe: the entries it
// found, or why the bundle was given up. Length-prefixed fields, so names may hold any byte;
// a report cut short (the child died while writing) does not decode. Scanner thread and the
// loader child.
#include <string>
#include <vector>

#include "scanner/isolated_load.h"

std::string encodeListed(const std::vector<VST3PluginInfo>& entries);
std::string encodeGivenUp(const std::string& reason);

// Fills verdict's kind, reason and entries from a complete report; false for anything else.
bool decodeReport(const std::string& report, LoadVerdict& verdict);

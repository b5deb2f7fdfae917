#pragma once
// The text of `tavlo --help`.
#include <string>

std::string usageText();

#pragma once
// Text as a JSON string literal, quotes included, for the commands' --json output. Any thread.
#include <string>

std::string jsonQuoted(const std::string& text);

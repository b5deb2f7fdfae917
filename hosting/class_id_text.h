#pragma once
// The class id text of a VST3 class: its 16 id bytes in memory order as 32 upper-case
// hexadecimal digits, no separators. This is the only form the host produces or compares.
#include <pluginterfaces/base/funknown.h>
#include <string>

// Any thread (pure function).
std::string classIdText(const Steinberg::TUID id);

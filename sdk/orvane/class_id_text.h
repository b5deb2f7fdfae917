#pragma once
// The class id text of a VST3 class: its 16 id bytes in memory order as 32 upper-case
// hexadecimal digits, no separators. This is the only form the system produces or compares;
// the module's loader and the scanner both use it. Any thread (pure function).
#include <string>

// id points at the 16 bytes of the class id.
std::string classIdText(const unsigned char* id);
inline std::string classIdText(const char* id) {
    return classIdText(reinterpret_cast<const unsigned char*>(id));
}

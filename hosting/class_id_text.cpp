/*
 * Formats an id two digits per byte, each snprintf's terminator overwritten by the next pair.
 */
#include "hosting/class_id_text.h"

#include <cstdio>

std::string classIdText(const Steinberg::TUID id) {
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02X", static_cast<unsigned char>(id[i]));
    return std::string(text, 32);
}

/*
 * Turns a linear level into text: 0.5 becomes "-6.0 dBFS".
 */
#include "level_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string formatDbfs(double linear) {
    // The negation catches NaN too.
    if (!(linear > 0.0))
        return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f dBFS", 20.0 * std::log10(linear));
    return text;
}

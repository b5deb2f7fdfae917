/*
 * Translates between speaker layouts and their names through one constant table, which all three
 * functions scan from the top, so a new row reaches lookup, naming and help text together.
 */
#include "speaker_layout_names.h"

#include <iterator>

namespace {
struct NamedLayout {
    const char* name;
    tavlo_speaker_layout layout;
};
constexpr NamedLayout namedLayouts[] = {
    {"mono", TAVLO_SPEAKERS_MONO},   {"stereo", TAVLO_SPEAKERS_STEREO},
    {"2.1", TAVLO_SPEAKERS_2POINT1}, {"4.0", TAVLO_SPEAKERS_4POINT0},
    {"4.1", TAVLO_SPEAKERS_4POINT1}, {"5.1", TAVLO_SPEAKERS_5POINT1},
    {"7.1", TAVLO_SPEAKERS_7POINT1},
};
} // namespace

// The match is exact, including case: "5.1" is found, "Stereo" is not.
tavlo_speaker_layout speakerLayoutFromName(const std::string& name) {
    for (const NamedLayout& entry : namedLayouts) {
        if (name == entry.name)
            return entry.layout;
    }
    return TAVLO_SPEAKERS_UNKNOWN;
}

std::string speakerLayoutName(tavlo_speaker_layout layout) {
    for (const NamedLayout& entry : namedLayouts) {
        if (layout == entry.layout)
            return entry.name;
    }
    return "unknown";
}

std::string speakerLayoutNameList() {
    std::string list;
    for (const NamedLayout& entry : namedLayouts) {
        // Puts the separator before every name but the first.
        if (!list.empty())
            list += '|';
        list += entry.name;
    }
    return list;
}

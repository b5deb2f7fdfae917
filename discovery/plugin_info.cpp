#include "discovery/plugin_info.h"

#include <algorithm>
#include <string>

std::string foldAsciiCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

namespace {

// -1, 0, 1 like memcmp, shorter prefix first. std::string::compare goes through
// char_traits<char>, which compares as unsigned char, so UTF-8 bytes sort after ASCII.
int compareBytes(std::string_view a, std::string_view b) {
    const int order = a.compare(b);
    return (order > 0) - (order < 0);
}

// compareBytes of the folded texts, without making them: a sort makes n log n comparisons.
int compareFolded(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t index = 0; index < common; ++index) {
        auto fold = [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
        };
        const unsigned char left = fold(a[index]), right = fold(b[index]);
        if (left != right)
            return left < right ? -1 : 1;
    }
    return (a.size() > b.size()) - (a.size() < b.size());
}

} // namespace

bool pluginListLess(const VST3PluginInfo& a, const VST3PluginInfo& b) {
    if (int order = compareFolded(a.name, b.name))
        return order < 0;
    if (int order = compareFolded(a.pluginName, b.pluginName))
        return order < 0;
    if (int order = compareBytes(a.path, b.path))
        return order < 0;
    return compareBytes(a.id, b.id) < 0;
}

// The stem of the last path element, as std::filesystem gives it, without building a path
// (the scanner asks this for every bundle of every warm scan).
std::string pluginNameFromPath(const std::string& bundlePath) {
    const size_t slash = bundlePath.rfind('/');
    const std::string_view name =
        std::string_view(bundlePath).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name == "." || name == "..")
        return std::string(name);
    const size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

#pragma once
// One line for any text: a path may hold a line break (or a backslash), and the files and logs
// that carry paths are read line by line (the scan's in-flight record; the log, where the
// application finds the effects' paths). "\\", "\n" and "\r" become two-character escapes and
// come back from them. Any thread (pure functions).
#include <string>

namespace tavlo {

inline std::string escapeLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// A backslash before any other character, or at the end, stands for that character.
inline std::string unescapeLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\' || at + 1 == text.size()) {
            out += text[at];
            continue;
        }
        const char next = text[++at];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

} // namespace tavlo

#pragma once
// A text as a JSON string: quotes, backslashes and control characters escaped, UTF-8 kept as it
// is. The one writer of JSON strings in the platform layer (the settings JSON, the
// application's --json output). Any thread (pure function).
#include <cstdio>
#include <string>

namespace tavlo {

inline void appendJsonQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += char(c); // UTF-8 stays as it is
            }
        }
    }
    out += '"';
}

} // namespace tavlo

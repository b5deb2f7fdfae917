#pragma once
// The one-character escapes of a JSON string ("\n", "\t", ...), the one table of them for the
// module-information reader and the plug-in list reader. Any thread (pure function).
namespace orvane {

// The character that `\` followed by escape stands for: one of " \ / b f n r t. -1 for any
// other character (\u and the JSON5 forms are the callers' own).
inline int jsonEscapedCharacter(char escape) {
    switch (escape) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '/':
        return '/';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return -1;
    }
}

} // namespace orvane

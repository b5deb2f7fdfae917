#pragma once
// The value of one hexadecimal digit, the one reading of hex text in the system: state text,
// class ids, \u escapes of the JSON readers. Any thread (pure function).
namespace tavlo {

// 0 to 15 for a digit of either case, -1 for anything else.
inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace tavlo

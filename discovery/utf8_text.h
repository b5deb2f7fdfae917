#pragma once
// Names that come from a bundle's code or files are arbitrary bytes; the list file is JSON,
// which must be UTF-8. Any thread (pure functions).
#include <string>
#include <string_view>

// text with every byte that does not start or continue a well-formed UTF-8 sequence (also
// overlong forms, surrogates and code points above U+10FFFF) replaced by U+FFFD.
std::string toValidUtf8(std::string_view text);

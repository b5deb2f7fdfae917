#pragma once
// Texts handed to callers as tavlo_malloc'ed C strings (they free them with tavlo_free).
#include <string>

#include <tavlo/base.h>

namespace tavlo {
inline char* newOwnedText(const std::string& text) {
    return tavlo_strdup(text.c_str());
}
} // namespace tavlo

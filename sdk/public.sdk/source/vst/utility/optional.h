// Optional value type of the VST3 hosting helpers. The helpers only need what std::optional
// offers, so the name is an alias rather than a class of its own.
#pragma once

#include <optional>

namespace VST3 {

template <typename T> using Optional = std::optional<T>;

} // namespace VST3

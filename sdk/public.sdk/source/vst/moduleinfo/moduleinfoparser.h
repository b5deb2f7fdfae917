#pragma once
// Parser of the module information JSON text (comments and trailing commas allowed, as the
// SDK's tool writes them).
#include <optional>
#include <ostream>
#include <string_view>

#include "moduleinfo.h"

namespace Steinberg::ModuleInfoLib {

// The parsed module information, or nothing when the text is not JSON or does not follow the
// module information format; the reason goes to optErrorOutput when given. Outside input:
// never throws for any text. Any thread.
std::optional<ModuleInfo> parseJson(std::string_view jsonData, std::ostream* optErrorOutput);

} // namespace Steinberg::ModuleInfoLib

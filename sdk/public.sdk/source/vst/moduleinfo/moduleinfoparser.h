#pragma once
// Parser of the module information text: JSON5 as the SDK's tool writes and its reader reads
// it (see json5reader.h), with the format's keys, their types and the known flags.
#include <optional>
#include <ostream>
#include <string_view>

#include "moduleinfo.h"

namespace Steinberg::ModuleInfoLib {

// The parsed module information, or nothing when the text is not JSON5 or does not follow the
// module information format: a missing required key, a key the format does not know, a key
// given twice, a value of the wrong type, an unknown factory flag, a compatibility entry
// without a new or an old class id, a snapshot without a path or scale factor. The reason
// (with line and column) goes to optErrorOutput when given. Outside input: never throws for
// any text. Called on the scanner's thread; keeps no state, so any thread may call it.
std::optional<ModuleInfo> parseJson(std::string_view jsonData, std::ostream* optErrorOutput);

} // namespace Steinberg::ModuleInfoLib

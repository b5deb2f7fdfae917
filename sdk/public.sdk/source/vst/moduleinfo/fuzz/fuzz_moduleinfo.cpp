// libFuzzer target for the module information parser: the file ships inside third-party
// bundles.
#include <cstdint>
#include <string_view>

#include "public.sdk/source/vst/moduleinfo/moduleinfoparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Steinberg::ModuleInfoLib::parseJson(std::string_view(reinterpret_cast<const char*>(data), size),
                                        nullptr);
    return 0;
}

// libFuzzer target for the module information parser: the file ships inside third-party
// bundles. Start it on the seeds beside this file (the file as the SDK's tool writes it, every
// JSON5 form the reader takes, texts it refuses) with the dictionary of the format's keys:
//   fuzz_moduleinfo -dict=moduleinfo.dict CORPUS_DIR seeds
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "public.sdk/source/vst/moduleinfo/moduleinfoparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto info = Steinberg::ModuleInfoLib::parseJson(text, nullptr);
    // The answer depends on the text alone, and a refused text always says why.
    std::ostringstream reason;
    const auto again = Steinberg::ModuleInfoLib::parseJson(text, &reason);
    if (info.has_value() != again.has_value() || (!again && reason.str().empty()))
        std::abort();
    return 0;
}

// Names of the VST3 result codes.
#include "sdk/orvane/tresult_name.h"

namespace orvane {

std::string tresultName(Steinberg::tresult result) {
    using namespace Steinberg;
    switch (result) {
    // kResultTrue has the same value in the SDK, so it also reads as kResultOk; a case of its own
    // would not compile.
    case kResultOk:
        return "kResultOk";
    case kResultFalse:
        return "kResultFalse";
    case kInvalidArgument:
        return "kInvalidArgument";
    case kNotImplemented:
        return "kNotImplemented";
    case kInternalError:
        return "kInternalError";
    case kNotInitialized:
        return "kNotInitialized";
    case kOutOfMemory:
        return "kOutOfMemory";
    case kNoInterface:
        return "kNoInterface";
    // Prints signed decimal, so a code with its top bit set reads as negative.
    default:
        return "result " + std::to_string(result);
    }
}

} // namespace orvane

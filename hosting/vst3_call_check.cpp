// Logging a failed call into an effect with its result code's name.
#include "hosting/vst3_call_check.h"

#include "sdk/orvane/tresult_name.h"

#include <tavlo/base.h>

namespace orvane {

bool vst3CallSucceeded(Steinberg::tresult result, const char* what) {
    if (result == Steinberg::kResultOk)
        return true;
    tavlo_log(TAVLO_LOG_INFO, "[VST3 Plugin:] Failed to %s (%s)", what,
              tresultName(result).c_str());
    return false;
}

bool vst3CallSucceededOrNotImplemented(Steinberg::tresult result, const char* what) {
    return result == Steinberg::kNotImplemented || vst3CallSucceeded(result, what);
}

} // namespace orvane

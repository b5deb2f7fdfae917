#pragma once
// The one check of an effect's answer: a call that did not return what the host accepts logs
// "[VST3 Plugin:] Failed to WHAT (kResultName)" and says so, in every build. Any thread that
// may log (never the audio thread).
#include <pluginterfaces/base/funknown.h>

namespace orvane {

// True when result is kResultOk; otherwise logs the failure of `what` with the result's name.
bool vst3CallSucceeded(Steinberg::tresult result, const char* what);
// The same for calls where kNotImplemented is an answer too (setProcessing: many effects have
// nothing to switch).
bool vst3CallSucceededOrNotImplemented(Steinberg::tresult result, const char* what);

} // namespace orvane

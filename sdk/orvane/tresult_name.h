#pragma once
// The name of a VST3 result code, for log lines that say why an effect's call failed
// ("kInvalidArgument"); a code outside the SDK's set reads as its number. Any thread.
#include <pluginterfaces/base/funknown.h>

#include <string>

namespace orvane {

std::string tresultName(Steinberg::tresult result);

} // namespace orvane

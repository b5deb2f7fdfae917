#pragma once
// How the orvane module runs an effect at the application's output layout: a probe filter
// loads it and its property sheet says (linked mono instances, a fixed block, a failed load).
#include <string>

#include "plugin_catalog.h"

class AppRuntime;

// Command thread. One line for people: "one instance", the sheet's own lines about how the
// effect runs, or "does not load".
std::string describeHowEffectRuns(AppRuntime& runtime, const PluginChoice& effect);

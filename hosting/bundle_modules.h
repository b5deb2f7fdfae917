#pragma once
// One loaded module per bundle in the process. A bundle's entry function runs once when its
// code is loaded and its exit function once when the last user lets go, as every VST3 host
// does: effects (and their factories) keep process-wide state between the two, so a second
// ModuleEntry/ModuleExit pair around a live instance of the same bundle can tear down what
// that instance still uses. Every instance, linked mono instances and class queries included,
// takes its module from here.
#include <public.sdk/source/vst/hosting/module.h>

#include <string>

// Settings or main thread. The module already loaded from this path, or a newly loaded one;
// null with the loader's error text when it cannot be loaded. The bundle stays loaded while
// any returned pointer lives.
VST3::Hosting::Module::Ptr sharedBundleModule(const std::string& path, std::string& errorText);

#pragma once
// What a bundle's factory says of one of its audio classes, without an instance: the class
// information the application asks for before anything is loaded. The bundle's module comes
// from the shared table (hosting/bundle_modules.h), as every instance's does.
#include <string>

// UI/main thread. True with vendor and sub-categories ("Fx|Dynamics") set when the bundle at
// path loads and its factory lists an audio effect class whose id text is classId; false when
// the bundle cannot be loaded, has no such class, or its factory throws.
bool describeBundleClass(const std::string& path, const std::string& classId, std::string& vendor,
                         std::string& subCategories);

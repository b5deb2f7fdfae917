// Where the fixture bundles are: ORVANE_FIXTURE_DIR from the environment, else the folder the
// build put them in.
#pragma once

#include "fixture_ids.h"
#include "fixture_stats_access.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace sdktest {

inline std::string fixtureDir() {
    const char* dir = std::getenv("ORVANE_FIXTURE_DIR");
    if (dir && *dir)
        return dir;
#ifdef ORVANE_FIXTURE_DIR_DEFAULT
    return ORVANE_FIXTURE_DIR_DEFAULT;
#else
    return "";
#endif
}

inline std::string fixtureBundle(const std::string& name) {
    return orvane::fixtures::bundlePath(fixtureDir(), name);
}

inline std::string fixtureSharedObject(const std::string& name) {
    return orvane::fixtures::sharedObjectPath(fixtureDir(), name);
}

// Fails the test (rather than crashing later) when the bundle's record cannot be reached.
#define ASSERT_STATS_VALID(stats)                                                                  \
    ASSERT_TRUE((stats).valid()) << "fixture bundles not built or ORVANE_FIXTURE_DIR unset"

} // namespace sdktest

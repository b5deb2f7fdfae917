// The application keeps its own copy of the vst3_filter's names (a host does not include a
// module's headers); this pins the copy to the filter's names, so that a renamed key cannot
// silently leave the application writing settings the filter no longer reads.
#include "filter/settings_keys.h"
#include "tavlo/app/vst3_filter_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FilterKeysCopy, TheApplicationsCopyEqualsTheFiltersNames) {
    const struct {
        const char* what;
        const char* host;
        const char* filter;
    } names[] = {
        {"source type", vst3_filter_keys::kFilterType, settings_key::kFilterType},
        {"plugin", vst3_filter_keys::kPlugin, settings_key::kPlugin},
        {"path", vst3_filter_keys::kPath, settings_key::kPath},
        {"name", vst3_filter_keys::kName, settings_key::kName},
        {"state", vst3_filter_keys::kState, settings_key::kState},
        {"controller state", vst3_filter_keys::kControllerState, settings_key::kControllerState},
        {"side-chain source", vst3_filter_keys::kSidechainSource, settings_key::kSidechainSource},
        {"open editor", vst3_filter_keys::kOpenEditor, settings_key::kOpenEditor},
        {"open generic", vst3_filter_keys::kOpenGeneric, settings_key::kOpenGeneric},
        {"rescan", vst3_filter_keys::kRescan, settings_key::kRescan},
        {"failure", vst3_filter_keys::kFailure, settings_key::kFailure},
        {"linked", vst3_filter_keys::kLinked, settings_key::kLinked},
        {"fixed block", vst3_filter_keys::kFixedBlock, settings_key::kFixedBlock},
    };
    for (const auto& name : names)
        EXPECT_EQ(std::string(name.host), std::string(name.filter)) << name.what;
}

} // namespace

// Failed calls into an effect are logged with their result code's name.
#include "hosting/vst3_call_check.h"
#include "log_capture.h"
#include "sdk/orvane/tresult_name.h"

#include <gtest/gtest.h>

using namespace Steinberg;

namespace {

// Each row pairs a code with the text expected for it. The last row holds a number that matches
// none of the named codes: 12345 must come back as "result 12345", so an unknown code still shows
// its value in the log.
TEST(CallCheck, ResultCodesReadByName) {
    const struct {
        tresult result;
        const char* name;
    } codes[] = {{kResultOk, "kResultOk"},
                 {kResultFalse, "kResultFalse"},
                 {kInvalidArgument, "kInvalidArgument"},
                 {kNotImplemented, "kNotImplemented"},
                 {kInternalError, "kInternalError"},
                 {kNoInterface, "kNoInterface"},
                 {12345, "result 12345"}};
    for (const auto& code : codes)
        EXPECT_EQ(orvane::tresultName(code.result), code.name);
}

TEST(CallCheck, AFailedCallLogsWhatFailedAndWhy) {
    LogCapture log;
    EXPECT_TRUE(orvane::vst3CallSucceeded(kResultOk, "setup VST3 processing"));
    // Checked between the two calls, so the success is known to be silent before the failure adds
    // its line. The later comparison with a whole vector also fails if the failure logs more than
    // one line.
    EXPECT_TRUE(log.texts().empty());
    EXPECT_FALSE(orvane::vst3CallSucceeded(kInvalidArgument, "setup VST3 processing"));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "[VST3 Plugin:] Failed to setup VST3 processing (kInvalidArgument)"}));
}

TEST(CallCheck, SetProcessingMayBeNotImplemented) {
    LogCapture log;
    EXPECT_TRUE(
        orvane::vst3CallSucceededOrNotImplemented(kNotImplemented, "start VST3 processing"));
    EXPECT_TRUE(orvane::vst3CallSucceededOrNotImplemented(kResultOk, "start VST3 processing"));
    EXPECT_TRUE(log.texts().empty());
    // The leniency covers kNotImplemented alone: kResultFalse still counts as a failure and is
    // logged.
    EXPECT_FALSE(orvane::vst3CallSucceededOrNotImplemented(kResultFalse, "start VST3 processing"));
    EXPECT_TRUE(log.contains("[VST3 Plugin:] Failed to start VST3 processing (kResultFalse)"));
}

} // namespace

// How the module reads the scanner's standard output.
#include <gtest/gtest.h>

#include "discovery/scan_output.h"

namespace {

// Checks how scanner output maps to a ScanOutcome, both for a whole buffer through parseScanOutput
// and for pieces fed to a ScanOutputReader. A table of cases drives one parameterized test, and
// two plain tests cut a token between reads. A token counts only once its line end has arrived;
// until then the outcome is Pending.
struct OutputCase {
    const char* what;
    std::string output;
    ScanOutcome expected;
};

// Test names stay readable in ctest.
void PrintTo(const OutputCase& param, std::ostream* os) {
    *os << param.what;
}

class ScanOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(ScanOutput, FindsTheToken) {
    EXPECT_EQ(parseScanOutput(GetParam().output), GetParam().expected);
}

// A token followed by a lone \r stays Pending, and Empty wins when both VST3_SCAN_DONE and NO_VST3
// are present. The what strings become gtest name suffixes, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ScanOutput,
    testing::Values(OutputCase{"done_lf", "VST3_SCAN_DONE\n", ScanOutcome::Ready},
                    OutputCase{"done_crlf", "VST3_SCAN_DONE\r\n", ScanOutcome::Ready},
                    OutputCase{"after_other_text", "effect says hi VST3_SCAN_DONE\n",
                               ScanOutcome::Ready},
                    OutputCase{"no_line_end", "VST3_SCAN_DONE", ScanOutcome::Pending},
                    OutputCase{"cr_only", "VST3_SCAN_DONE\r", ScanOutcome::Pending},
                    OutputCase{"other_char_after", "VST3_SCAN_DONEX\n", ScanOutcome::Pending},
                    OutputCase{"second_occurrence_complete", "VST3_SCAN_DONE VST3_SCAN_DONE\n",
                               ScanOutcome::Ready},
                    OutputCase{"no_vst3", "NO_VST3\n", ScanOutcome::Empty},
                    OutputCase{"no_vst3_crlf", "NO_VST3\r\n", ScanOutcome::Empty},
                    OutputCase{"both_tokens", "VST3_SCAN_DONE\nNO_VST3\n", ScanOutcome::Empty},
                    OutputCase{"unsaved", "progress\nVST3_SCAN_UNSAVED\r\n", ScanOutcome::Unsaved},
                    OutputCase{"nothing", "", ScanOutcome::Pending}),
    [](const testing::TestParamInfo<OutputCase>& paramInfo) { return paramInfo.param.what; });

TEST(ScanOutputReads, TokenSplitOverTwoReads) {
    std::string buffer = "VST3_SC";
    EXPECT_EQ(parseScanOutput(buffer), ScanOutcome::Pending);
    buffer += "AN_DONE\n";
    EXPECT_EQ(parseScanOutput(buffer), ScanOutcome::Ready);
}

// The longest token, split at every byte between two reads, is still found once.
TEST(ScanOutputReads, LongestTokenSplitAnywhereInChunks) {
    const std::string output = "progress\nVST3_SCAN_UNSAVED\r\n";
    // The cut runs from 1 to size - 1, so neither read is empty. At the last cut the first read
    // already ends in \r and must still be Pending until \n comes.
    for (size_t cut = 1; cut < output.size(); ++cut) {
        ScanOutputReader reader;
        EXPECT_EQ(reader.feed(output.substr(0, cut)), ScanOutcome::Pending) << cut;
        EXPECT_EQ(reader.feed(output.substr(cut)), ScanOutcome::Unsaved) << cut;
    }
}

} // namespace

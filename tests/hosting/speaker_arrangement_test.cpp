/*
 * Checks the mapping from the host's speaker layout number to the VST3 speaker bit mask. Each
 * table row carries a layout and the mask expected for it; the parameterized test casts the number
 * to the host's enum, calls speakerArrangementFor and compares.
 */
#include "hosting/speaker_arrangement.h"

#include <gtest/gtest.h>

namespace {

struct LayoutCase {
    // Held as a plain int so that the table can also list numbers such as -1.
    int layout;
    Steinberg::Vst::SpeakerArrangement arrangement;
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << "layout " << c.layout;
}

class SpeakerArrangementFor : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SpeakerArrangementFor, MapsHostLayout) {
    EXPECT_EQ(speakerArrangementFor(static_cast<tavlo_speaker_layout>(GetParam().layout)),
              GetParam().arrangement);
}

// The set bits match the channel count: 0x33 has four bits for 4.0, and 0x63F is the 5.1 mask 0x3F
// plus two more for 7.1. The rows for 7, 9 and -1 expect 0, the same answer as for an unknown
// layout.
INSTANTIATE_TEST_SUITE_P(Table, SpeakerArrangementFor,
                         ::testing::Values(LayoutCase{TAVLO_SPEAKERS_UNKNOWN, 0},
                                           LayoutCase{TAVLO_SPEAKERS_MONO, 0x80000},
                                           LayoutCase{TAVLO_SPEAKERS_STEREO, 0x3},
                                           LayoutCase{TAVLO_SPEAKERS_2POINT1, 0xB},
                                           LayoutCase{TAVLO_SPEAKERS_4POINT0, 0x33},
                                           LayoutCase{TAVLO_SPEAKERS_4POINT1, 0x3B},
                                           LayoutCase{TAVLO_SPEAKERS_5POINT1, 0x3F},
                                           LayoutCase{7, 0},
                                           LayoutCase{TAVLO_SPEAKERS_7POINT1, 0x63F},
                                           LayoutCase{9, 0}, LayoutCase{-1, 0}));

} // namespace

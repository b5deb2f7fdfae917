// UTF-8 <-> UTF-16: VST3 names and host names travel as UTF-16, everything else as UTF-8.
#include "public.sdk/source/vst/utility/stringconvert.h"

#include <gtest/gtest.h>

namespace {

using VST3::StringConvert::convert;

// The label also becomes the test name suffix through the generator lambda below, so each must be
// unique and hold only characters GoogleTest accepts in names, with no spaces.
struct RoundTripCase {
    const char* label;
    std::string utf8;
    std::u16string utf16;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoundTripCase.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.label;
}

class StringRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(StringRoundTrip, BothDirections) {
    const auto& c = GetParam();
    EXPECT_EQ(convert(c.utf8), c.utf16);
    EXPECT_EQ(convert(c.utf16), c.utf8);
}

// A hex escape takes every hex digit after it, so the literal is split after \x9F; joined, the
// following e would become part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, StringRoundTrip,
    ::testing::Values(RoundTripCase{"empty", "", u""},
                      RoundTripCase{"ascii", "Orvane Host", u"Orvane Host"},
                      RoundTripCase{"two_byte",
                                    "Gr\xC3\xBC\xC3\x9F"
                                    "e",
                                    u"Gr\u00FC\u00DFe"},
                      RoundTripCase{"three_byte", "\xE2\x82\xAC 5", u"\u20AC 5"},
                      // U+1F600 and U+1D11E need surrogate pairs.
                      RoundTripCase{"non_bmp", "a\xF0\x9F\x98\x80z\xF0\x9D\x84\x9E",
                                    u"a\U0001F600z\U0001D11E"},
                      RoundTripCase{"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// Every byte of a rejected sequence yields its own U+FFFD: ED A0 80 would decode to U+D800, so its
// three bytes give three, and F4 90 80 80 (U+110000) gives four.
TEST(StringConvert, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string expected;
    } cases[] = {
        {"a\x80"
         "b",
         u"a\uFFFDb"},                                     // stray continuation byte
        {"\xC3", u"\uFFFD"},                               // truncated sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert(c.utf8), c.expected) << c.utf8.size();

    // Unpaired surrogates in UTF-16 come out as U+FFFD in UTF-8.
    EXPECT_EQ(convert(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xEF\xBF\xBD"
                                                                     "b");
    // A low surrogate with no high one before it, at the very end of the input.
    EXPECT_EQ(convert(std::u16string{char16_t(0xDC00)}), "\xEF\xBF\xBD");
}

TEST(StringConvert, String128TakesOnlyWhatFitsWithItsTerminator) {
    Steinberg::Vst::String128 buffer;
    // A marker that shows whether the refused conversion below wrote anything.
    buffer[0] = u'x';
    EXPECT_FALSE(convert(std::string(128, 'a'), buffer));
    EXPECT_EQ(buffer[0], u'x') << "a refused text must leave the buffer alone";

    // ASSERT, because the elements read next are uninitialised unless the conversion succeeded.
    ASSERT_TRUE(convert(std::string(127, 'a'), buffer));
    EXPECT_EQ(buffer[126], u'a');
    EXPECT_EQ(buffer[127], 0);

    // 64 non-BMP characters are 128 code units: too long.
    std::string emoji;
    // Counted as characters, 64 would fit; the limit applies to UTF-16 units.
    for (int i = 0; i < 64; ++i)
        emoji += "\xF0\x9F\x98\x80";
    EXPECT_FALSE(convert(emoji, buffer));
}

TEST(StringConvert, BoundedReadsStopAtTerminatorOrLimit) {
    // The c after the terminator would show up in the result if the read ran on.
    const Steinberg::Vst::TChar text[] = {u'a', u'b', 0, u'c'};
    EXPECT_EQ(convert(text), "ab");
    EXPECT_EQ(convert(text, 1), "a");
    // Only the limit of 4 ends this read.
    const char narrow[4] = {'a', 'b', 'c', 'd'}; // no terminator
    EXPECT_EQ(convert(narrow, 4), "abcd");
}

} // namespace

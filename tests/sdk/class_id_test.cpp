// VST3::UID text forms: the class id text of the plug-in list is the default (memory-order)
// form, so it must round-trip exactly and reject anything that is not 32 hex digits.
#include "public.sdk/source/vst/utility/uid.h"

#include <gtest/gtest.h>

namespace {

TEST(ClassIdText, MemoryOrderUpperCaseAndRoundTrip) {
    Steinberg::TUID bytes = {0x01, static_cast<char>(0xAB),
                             0x02, 0x03,
                             0x04, 0x05,
                             0x06, 0x07,
                             0x08, 0x09,
                             0x0A, 0x0B,
                             0x0C, 0x0D,
                             0x0E, static_cast<char>(0xFF)};
    const VST3::UID id(bytes);
    EXPECT_EQ(id.toString(), "01AB02030405060708090A0B0C0D0EFF");

    const auto parsed = VST3::UID::fromString(id.toString());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, id);
    // Parsing accepts lower case; the text produced is always upper case.
    const auto lower = VST3::UID::fromString("01ab02030405060708090a0b0c0d0eff");
    ASSERT_TRUE(lower);
    EXPECT_EQ(*lower, id);
}

TEST(ClassIdText, ComFormatSwapsTheGuidFields) {
    const VST3::UID id(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
    EXPECT_EQ(id.toString(false), "0102030405060708090A0B0C0D0E0F10");
    EXPECT_EQ(id.toString(true), "0403020106050807090A0B0C0D0E0F10");
    const auto back = VST3::UID::fromString(id.toString(true), true);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, id);
}

TEST(ClassIdText, RejectsMalformedText) {
    for (const char* text :
         {"", "0102", "0102030405060708090A0B0C0D0E0F1", "0102030405060708090A0B0C0D0E0F100",
          "0102030405060708090A0B0C0D0E0FXY", "{0102030405060708090A0B0C0D0E0F}",
          "01020304-0506-0708-090A0B0C0D0E"})
        EXPECT_FALSE(VST3::UID::fromString(text)) << text;
}

TEST(ClassIdText, OrderingIsByteOrder) {
    const VST3::UID low(0x00000000, 0, 0, 1);
    const VST3::UID high(0x80000000, 0, 0, 0);
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    EXPECT_NE(low, high);
}

} // namespace

/*
 * Checks encodeStateHex and decodeStateHex against two tables and then against each other. The
 * encode table fixes the exact text for given bytes. The decode table pairs a text with the bytes
 * it must give and with whether the corruption message is due. The round trip needs no expected
 * text, because it compares the decoded bytes with the input.
 */
#include "log_capture.h"
#include "tavlo/presets/state_hex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const char* const kCorrupted = "Corrupted VST3 settings.";

struct EncodeCase {
    std::vector<uint8_t> bytes;
    std::string text;
};
void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class EncodeStateHex : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeStateHex, GivesTwoLowerCaseDigitsPerByte) {
    EXPECT_EQ(encodeStateHex(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, EncodeStateHex,
                         ::testing::Values(EncodeCase{{}, ""}, EncodeCase{{0x0A}, "0a"},
                                           EncodeCase{{0xFF}, "ff"},
                                           EncodeCase{{'a', 'b', 'c'}, "616263"},
                                           EncodeCase{{0x00, 0x10, 0xAB}, "0010ab"}));

struct DecodeCase {
    std::string text;
    std::vector<uint8_t> bytes;
    // True asks for the message exactly once, false for none at all. The rows that set it also
    // expect no bytes.
    bool corrupted;
};
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class DecodeStateHex : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeStateHex, DecodesOrLogsCorruptionOnce) {
    LogCapture log;
    EXPECT_EQ(decodeStateHex(GetParam().text), GetParam().bytes);
    EXPECT_EQ(log.count(kCorrupted), GetParam().corrupted ? 1u : 0u);
}

// The rejected rows differ in cause: "abc" has valid digits but an odd count, while "0x10" and "00
// 1" have an even four characters, so there the x and the blank must be what fails.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeStateHex,
    ::testing::Values(DecodeCase{"0010ab", {0x00, 0x10, 0xAB}, false},
                      DecodeCase{"0010AB", {0x00, 0x10, 0xAB}, false},
                      DecodeCase{"fF", {0xFF}, false}, DecodeCase{"abc", {}, true},
                      DecodeCase{"zz", {}, true}, DecodeCase{"", {}, true},
                      // A bad digit at the very end: nothing may have been decoded before.
                      DecodeCase{"00112g", {}, true}, DecodeCase{"0x10", {}, true},
                      DecodeCase{"00 1", {}, true}));

TEST(StateHexRoundTrip, EveryByteValueAndRandomBlobsSurvive) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(decodeStateHex(encodeStateHex(all)), all);

    // The fixed seed gives the same blobs on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (size_t length : {1u, 2u, 31u, 4096u}) {
        std::vector<uint8_t> blob(length);
        for (auto& byte : blob)
            byte = static_cast<uint8_t>(random());
        EXPECT_EQ(decodeStateHex(encodeStateHex(blob)), blob);
    }
}

} // namespace

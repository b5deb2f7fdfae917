// The module information parser: the layout the SDK's tool writes, the factory flags, and
// the texts it must refuse without throwing.
#include <sstream>

#include <gtest/gtest.h>

#include "public.sdk/source/vst/moduleinfo/moduleinfoparser.h"
#include "temp_dir.h"

using Steinberg::ModuleInfo;
using Steinberg::ModuleInfoLib::parseJson;

namespace {

TEST(ModuleInfoParser, ReadsTheToolLayoutWithCommentsAndTrailingCommas) {
    const std::string text =
        readFile(std::string(ORVANE_MODULEINFO_FIXTURES) + "/one_audio_class.json");
    std::ostringstream errors;
    const auto info = parseJson(text, &errors);
    // The later lines dereference info, so the test has to stop here; the parser's own message is
    // shown as the reason.
    ASSERT_TRUE(info) << errors.str();
    EXPECT_EQ(info->name, "InfoOnly");
    EXPECT_EQ(info->version, "1.2.0");
    EXPECT_EQ(info->factoryInfo.vendor, "Orvane Fixtures");
    EXPECT_EQ(info->factoryInfo.url, "https://example.org");
    EXPECT_EQ(info->factoryInfo.email, "mailto:fixtures@example.org");
    // Bit 4 is the Unicode flag, as the flag cases below show; no other bit may be set.
    EXPECT_EQ(info->factoryInfo.flags, 1 << 4);
    ASSERT_EQ(info->compatibility.size(), 1u);
    EXPECT_EQ(info->compatibility[0].newCID, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(info->compatibility[0].oldCID,
              std::vector<std::string>{"FEDCBA9876543210FEDCBA9876543210"});

    ASSERT_EQ(info->classes.size(), 2u);
    const ModuleInfo::ClassInfo& audio = info->classes[0];
    EXPECT_EQ(audio.cid, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(audio.category, "Audio Module Class");
    EXPECT_EQ(audio.name, "Info Delay");
    EXPECT_EQ(audio.vendor, "Orvane Fixtures");
    EXPECT_EQ(audio.version, "1.2.0");
    EXPECT_EQ(audio.sdkVersion, "VST 3.7.9");
    EXPECT_EQ(audio.subCategories, (std::vector<std::string>{"Fx", "Delay"}));
    EXPECT_EQ(audio.flags, 1u);
    // The largest signed 32-bit number must come through without overflow or rounding.
    EXPECT_EQ(audio.cardinality, 2147483647);
    ASSERT_EQ(audio.snapshots.size(), 2u);
    EXPECT_EQ(audio.snapshots[1].scaleFactor, 2.0);
    EXPECT_NE(audio.snapshots[1].path.find("_snapshot_2.0x.png"), std::string::npos);
    EXPECT_TRUE(info->classes[1].subCategories.empty());
}

// Wraps flags in a document that is otherwise complete, so the outcome depends on this text alone.
// The three closing braces end Flags, Factory Info and the root; an empty text gives an empty
// Flags object.
std::string withFlags(const std::string& flags) {
    return R"({"Name": "N", "Version": "1", "Classes": [],
               "Factory Info": {"Vendor": "", "URL": "", "E-Mail": "", "Flags": {)" +
           flags + "}}}";
}

struct FlagsCase {
    const char* what;
    std::string flags;
    int32_t expected;
};

// Test names stay readable in ctest.
void PrintTo(const FlagsCase& param, std::ostream* os) {
    *os << param.what;
}

class ModuleInfoFlags : public testing::TestWithParam<FlagsCase> {};

TEST_P(ModuleInfoFlags, NamedBooleansGiveFactoryBits) {
    const auto info = parseJson(withFlags(GetParam().flags), nullptr);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->factoryInfo.flags, GetParam().expected);
}

// The all case gives 1 + 8 + 16 = 25, with the names in another order than the bits, and its
// trailing comma is allowed. A flag written as false leaves its bit clear, as if it were absent.
INSTANTIATE_TEST_SUITE_P(
    Bits, ModuleInfoFlags,
    testing::Values(
        FlagsCase{"none", "", 0},
        FlagsCase{"discardable", R"("Classes Discardable": true)", 1 << 0},
        FlagsCase{"non_discardable", R"("Component Non Discardable": true)", 1 << 3},
        FlagsCase{"unicode", R"("Unicode": true)", 1 << 4},
        FlagsCase{
            "all",
            R"("Unicode": true, "Classes Discardable": true, "Component Non Discardable": true,)",
            (1 << 0) | (1 << 3) | (1 << 4)},
        FlagsCase{"false_sets_nothing", R"("Classes Discardable": false)", 0}),
    [](const testing::TestParamInfo<FlagsCase>& info) { return info.param.what; });

struct RefusedCase {
    const char* what;
    std::string text;
};

// Test names stay readable in ctest.
void PrintTo(const RefusedCase& param, std::ostream* os) {
    *os << param.what;
}

class ModuleInfoRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(ModuleInfoRefused, GivesNothingAndSaysWhy) {
    std::ostringstream errors;
    // An exception would escape and fail the test, so a refusal has to come as an empty result
    // with a message in the stream.
    EXPECT_FALSE(parseJson(GetParam().text, &errors));
    EXPECT_FALSE(errors.str().empty());
    EXPECT_FALSE(parseJson(GetParam().text, nullptr)); // no stream: still no throw
}

// Valid on its own, so a text built with it is refused for the defect under test and not for its
// factory part.
const std::string kFactory =
    R"("Factory Info": {"Vendor": "", "URL": "", "E-Mail": "", "Flags": {}})";
// classBody is the inside of a single class object, without its braces. The root and factory parts
// around it are complete, so only the class can be the cause of a refusal.
std::string withClass(const std::string& classBody) {
    return R"({"Name": "N", "Version": "1", )" + kFactory + R"(, "Classes": [{)" + classBody +
           "}]}";
}

// withFlags with an empty text parses by itself, as the none case shows, so trailing_garbage is
// refused for the second object alone. Wrong types are not converted: 3 is no name and 1 is no
// true. A repeated key is an error even though both values are text. The 100000 open brackets need
// a limit on nesting, since a parser that recursed once per bracket could run out of stack before
// reaching the end.
INSTANTIATE_TEST_SUITE_P(
    Texts, ModuleInfoRefused,
    testing::Values(
        RefusedCase{"empty", ""}, RefusedCase{"not_json", "{ \"Name\": "},
        RefusedCase{"root_array", "[]"}, RefusedCase{"trailing_garbage", withFlags("") + " {}"},
        RefusedCase{"missing_classes", R"({"Name": "N", "Version": "1", )" + kFactory + "}"},
        RefusedCase{"missing_factory_info", R"({"Name": "N", "Version": "1", "Classes": []})"},
        RefusedCase{"name_not_text",
                    R"({"Name": 3, "Version": "1", )" + kFactory + R"(, "Classes": []})"},
        RefusedCase{"flag_not_boolean", withFlags(R"("Unicode": 1)")},
        RefusedCase{"duplicate_key", R"({"Name": "N", "Name": "M", "Version": "1", )" + kFactory +
                                         R"(, "Classes": []})"},
        RefusedCase{"class_without_cid",
                    withClass(R"("Category": "Audio Module Class", "Name": "X")")},
        RefusedCase{
            "sub_category_not_text",
            withClass(R"("CID": "A", "Category": "C", "Name": "X", "Sub Categories": [1])")},
        RefusedCase{"negative_class_flags",
                    withClass(R"("CID": "A", "Category": "C", "Name": "X", "Class Flags": -1)")},
        RefusedCase{"deep_nesting", std::string(100000, '[')}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.what; });

} // namespace

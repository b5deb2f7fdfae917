// The module information parser: the file as the SDK's tool writes it, the JSON5 forms its
// reader takes, and the texts that do not follow the format, which give nothing.
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "public.sdk/source/vst/moduleinfo/moduleinfoparser.h"

using Steinberg::ModuleInfo;
using Steinberg::ModuleInfoLib::parseJson;

namespace {

// The sample folder is a macro that the build has to define. A missing file raises no error here:
// the stream fails to open, and the result is an empty string, so callers must check for that.
std::string readSample(const std::string& name) {
    // Binary mode keeps line ends as they are in the file, so the parser gets the exact bytes.
    std::ifstream in(std::string(ORVANE_MODULEINFO_SAMPLES) + "/" + name, std::ios::binary);
    // Stream buffer iterators copy each character, white space included; formatted reading would
    // drop blanks and line feeds, and with them the end of any // comment.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The expected values mirror tool_layout.json, so the sample and this test have to change
// together.
TEST(ModuleInfoParser, ReadsTheToolLayout) {
    const std::string text = readSample("tool_layout.json");
    // Stops on a missing or unreadable sample, which would otherwise show up as a parser error on
    // empty text.
    ASSERT_FALSE(text.empty());
    std::ostringstream errors;
    const auto info = parseJson(text, &errors);
    ASSERT_TRUE(info) << errors.str();
    EXPECT_EQ(info->name, "Orvane Tool Layout");
    EXPECT_EQ(info->version, "1.4.2");
    EXPECT_EQ(info->factoryInfo.vendor, "Orvane Fixtures");
    EXPECT_EQ(info->factoryInfo.url, "https://example.org");
    EXPECT_EQ(info->factoryInfo.email, "mailto:fixtures@example.org");
    // Bit 4, value 16, is the one the "Unicode" flag sets in the ModuleInfoFlags cases below.
    EXPECT_EQ(info->factoryInfo.flags, 1 << 4);
    // Sizes are asserted, not just expected, before indexing: ASSERT leaves the test at once, so a
    // short vector is not read past its end.
    ASSERT_EQ(info->compatibility.size(), 1u);
    EXPECT_EQ(info->compatibility[0].newCID, "0123456789ABCDEF0123456789ABCDEF");
    // The extra parentheses keep the comma inside the braces from being taken as a separator
    // between macro arguments.
    EXPECT_EQ(info->compatibility[0].oldCID,
              (std::vector<std::string>{"FEDCBA9876543210FEDCBA9876543210",
                                        "00112233445566778899AABBCCDDEEFF"}));

    ASSERT_EQ(info->classes.size(), 3u);
    // Refers into info, which stays alive to the end of the test. The classes are expected in the
    // order of the file.
    const ModuleInfo::ClassInfo& audio = info->classes[0];
    EXPECT_EQ(audio.cid, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(audio.category, "Audio Module Class");
    EXPECT_EQ(audio.name, "Tool Delay");
    EXPECT_EQ(audio.vendor, "Orvane Fixtures");
    EXPECT_EQ(audio.version, "1.4.2");
    EXPECT_EQ(audio.sdkVersion, "VST 3.7.9");
    EXPECT_EQ(audio.subCategories, (std::vector<std::string>{"Fx", "Delay"}));
    EXPECT_EQ(audio.flags, 1u);
    // The largest 32-bit signed value; the cardinality_too_big case below shows that one more is
    // refused.
    EXPECT_EQ(audio.cardinality, 2147483647);
    ASSERT_EQ(audio.snapshots.size(), 2u);
    // Exact comparison of floating-point values works here because 1.0 and 2.0 have exact binary
    // forms.
    EXPECT_EQ(audio.snapshots[0].scaleFactor, 1.0);
    EXPECT_EQ(audio.snapshots[1].scaleFactor, 2.0);
    EXPECT_EQ(audio.snapshots[1].path,
              "Contents/Resources/Snapshots/0123456789ABCDEF0123456789ABCDEF_snapshot_2.0x.png");
    EXPECT_EQ(info->classes[1].category, "Component Controller Class");
    // The controller class has no sub categories or snapshots, and these come out as empty
    // vectors, not as an error.
    EXPECT_TRUE(info->classes[1].subCategories.empty());
    EXPECT_TRUE(info->classes[1].snapshots.empty());
}

// The smallest text the format takes: every required key once, nothing optional. The cases
// below are edits of it; each value is distinct, so that one edit hits one place.
const std::string kMinimal = R"({
  "Name": "Module",
  "Version": "1.0",
  "Factory Info": {
    "Vendor": "Factory Vendor",
    "URL": "",
    "E-Mail": "",
    "Flags": {"Unicode": true}
  },
  "Classes": [
    {
      "CID": "0123456789ABCDEF0123456789ABCDEF",
      "Category": "Audio Module Class",
      "Name": "Effect",
      "Vendor": "Class Vendor",
      "Version": "2.0",
      "SDKVersion": "VST 3.7.9",
      "Class Flags": 0,
      "Cardinality": 2147483647
    }
  ]
})";

// text (kMinimal by default) with the first occurrence of from replaced by to.
std::string edited(std::string_view from, std::string_view to, std::string text = kMinimal) {
    // Only the first match counts, so from must hold enough text to be unique. "Name": alone would
    // hit the module's name, while "Name": "Effect" reaches the class's.
    const size_t at = text.find(from);
    // Names the edit that no longer matches kMinimal. The case lists call this while gtest
    // registers the tests, outside any test body, so a stale edit there stops the whole run
    // instead of failing one case.
    if (at == std::string::npos)
        throw std::logic_error("edit not found: " + std::string(from));
    // text is a by-value copy, so kMinimal is never changed and calls can be nested: the inner
    // edit runs first and its result is the text of the outer one.
    return text.replace(at, from.size(), to);
}

// kMinimal with one more key in the first class.
std::string withClassKey(std::string_view member) {
    // Cardinality is the last key of the class and has no comma after it, so one is added before
    // the new member. Pass member without commas around it. The conversion to std::string is
    // needed because a literal and a string_view cannot be joined with +.
    return edited(R"("Cardinality": 2147483647)",
                  R"("Cardinality": 2147483647, )" + std::string(member));
}

// kMinimal with one more top-level key.
std::string withTopLevelKey(std::string_view member) {
    // The value "1.0" picks the module's version, since the class has "2.0". The new key lands
    // between Version and Factory Info, so a comma is put after it as well; pass member without
    // one.
    return edited(R"("Version": "1.0",)", R"("Version": "1.0", )" + std::string(member) + ",");
}

// A text that must parse, with the check to run on its result. To add a case, append one to the
// suite below.
struct AcceptedCase {
    // Also becomes the last part of the gtest name, so it must be unique within the suite and use
    // only letters, digits and underscores.
    const char* what;
    std::string text;
    // Runs only after a successful parse. An ASSERT inside it leaves just this function, not the
    // calling test, which is enough because the call is the test's last step.
    std::function<void(const ModuleInfo&)> check;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of the type.
// Without it, gtest would print the parameter as raw bytes, as it has no printer for a struct like
// this.
void PrintTo(const AcceptedCase& param, std::ostream* os) {
    *os << param.what;
}

// Empty on purpose: it only ties the parameter type to a suite name, which TEST_P and
// INSTANTIATE_TEST_SUITE_P below must both use.
class ModuleInfoAccepted : public testing::TestWithParam<AcceptedCase> {};

TEST_P(ModuleInfoAccepted, ReadsTheValues) {
    std::ostringstream errors;
    // Errors are collected so that a case that fails to parse shows the parser's reason next to
    // the text it was given.
    const auto info = parseJson(GetParam().text, &errors);
    ASSERT_TRUE(info) << errors.str() << "\n" << GetParam().text;
    GetParam().check(*info);
}

// Gives the only class of info. The count is checked with EXPECT because ASSERT needs a function
// returning void. With no class, the test is marked failed and an empty static object is returned,
// so the caller's further checks fail normally rather than read a missing element. The result
// refers into info and must not outlive it.
const ModuleInfo::ClassInfo& firstClass(const ModuleInfo& info) {
    static const ModuleInfo::ClassInfo none;
    EXPECT_EQ(info.classes.size(), 1u);
    return info.classes.empty() ? none : info.classes[0];
}

// Each case changes one aspect of the text, mostly through edited(). Expected values differ from
// what kMinimal holds wherever the value itself is under test. The raw string literals matter: a
// backslash in them reaches the parser as written, whereas in plain literals C++ resolves the
// escape first.
INSTANTIATE_TEST_SUITE_P(
    Json5, ModuleInfoAccepted,
    testing::Values(
        AcceptedCase{"minimal", kMinimal,
                     [](const ModuleInfo& parsed) {
                         EXPECT_EQ(parsed.name, "Module");
                         EXPECT_EQ(parsed.factoryInfo.vendor, "Factory Vendor");
                         // Factory and class vendor have different texts, so a reader that mixed
                         // up the two levels would be caught here.
                         EXPECT_EQ(firstClass(parsed).vendor, "Class Vendor");
                         EXPECT_EQ(firstClass(parsed).version, "2.0");
                         EXPECT_TRUE(firstClass(parsed).subCategories.empty());
                         EXPECT_TRUE(parsed.compatibility.empty());
                     }},
        AcceptedCase{"comments",
                     "// written by hand\n/* block\n comment */" +
                         edited(R"("Name": "Effect",)",
                                "/* inline */ \"Name\" /* before */ : // to the end\n"
                                " \"Effect\" /**/ ,") +
                         "\n// last line without a line feed",
                     [](const ModuleInfo& parsed) { EXPECT_EQ(firstClass(parsed).name, "Effect"); }},
        AcceptedCase{"trailing_commas",
                     edited(R"("Cardinality": 2147483647)",
                            R"("Cardinality": 2147483647, "Sub Categories": ["Fx",],)"),
                     [](const ModuleInfo& parsed) {
                         // A comma ends both the array and the class object. The array must still
                         // have one element: the trailing comma adds no empty one.
                         EXPECT_EQ(firstClass(parsed).subCategories, std::vector<std::string>{"Fx"});
                     }},
        AcceptedCase{"unquoted_keys",
                     edited(R"("Name": "Effect")", R"(Name: "Effect")",
                            edited(R"("Vendor": "Class Vendor")", R"(Vendor: "Class Vendor")")),
                     [](const ModuleInfo& parsed) {
                         // Two nested edits: the inner call unquotes Vendor, then the outer one
                         // unquotes Name in that result.
                         EXPECT_EQ(firstClass(parsed).name, "Effect");
                         EXPECT_EQ(firstClass(parsed).vendor, "Class Vendor");
                     }},
        AcceptedCase{"unquoted_keys_everywhere",
                     "{Name: 'Module', Version: '1.0', 'Factory Info': {Vendor: '', URL: '', "
                     "'E-Mail': '', Flags: {Unicode: false}}, Classes: [{CID: 'A', "
                     "Category: 'C', Name: 'N', Vendor: 'V', Version: '1', SDKVersion: 'S', "
                     "'Class Flags': 0, Cardinality: 1}]}",
                     [](const ModuleInfo& parsed) {
                         // Factory Info, E-Mail and Class Flags stay quoted even here, because a
                         // space or hyphen cannot be part of an unquoted key; the Syntax cases
                         // below show both being refused.
                         EXPECT_EQ(parsed.version, "1.0");
                         EXPECT_EQ(firstClass(parsed).sdkVersion, "S");
                     }},
        AcceptedCase{
            "single_quoted_strings", edited(R"("Name": "Effect")", R"('Name': 'Bob\'s "Effect"')"),
            [](const ModuleInfo& parsed) { EXPECT_EQ(firstClass(parsed).name, "Bob's \"Effect\""); }},
        AcceptedCase{"escapes",
                     edited(R"("Name": "Effect")",
                            R"("Name": "a\"b\\c\/d\b\f\n\r\t\u00e9\u20AC\uD83C\uDFB5")"),
                     [](const ModuleInfo& parsed) {
                         EXPECT_EQ(firstClass(parsed).name,
                                   "a\"b\\c/d\b\f\n\r\t\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5");
                     }},
        AcceptedCase{"escaped_key", edited(R"("Name": "Module")", R"("N\u0061me": "Module")"),
                     [](const ModuleInfo& parsed) { EXPECT_EQ(parsed.name, "Module"); }},
        AcceptedCase{
            "line_continuation",
            edited(R"("Name": "Effect")", "\"Name\": \"Long \\\nEff\\\r\nect\""),
            [](const ModuleInfo& parsed) { EXPECT_EQ(firstClass(parsed).name, "Long Effect"); }},
        AcceptedCase{
            "raw_utf8", edited(R"("Name": "Effect")", "\"Name\": \"\xC3\xA9t\xC3\xA9\""),
            [](const ModuleInfo& parsed) { EXPECT_EQ(firstClass(parsed).name, "\xC3\xA9t\xC3\xA9"); }},
        AcceptedCase{"hexadecimal_numbers",
                     edited(R"("Class Flags": 0,
      "Cardinality": 2147483647)",
                            R"("Class Flags": 0XfF, "Cardinality": 0x7FFFFFFF)"),
                     [](const ModuleInfo& parsed) {
                         // 0XfF also covers the capital X and digits of mixed case: 15 * 16 + 15 =
                         // 255.
                         EXPECT_EQ(firstClass(parsed).flags, 255u);
                         EXPECT_EQ(firstClass(parsed).cardinality, 2147483647);
                     }},
        AcceptedCase{"integer_limits",
                     edited(R"("Class Flags": 0,
      "Cardinality": 2147483647)",
                            R"("Class Flags": 4294967295, "Cardinality": -0x80000000)"),
                     [](const ModuleInfo& parsed) {
                         // Flags are unsigned, so 4294967295, which is 2^32 - 1, fits; the
                         // class_flags_too_big case is one above it.
                         EXPECT_EQ(firstClass(parsed).flags, 4294967295u);
                         // -0x80000000 is the lowest 32-bit signed value. It is written as a
                         // subtraction because 2147483648 does not fit in an int. The same
                         // hexadecimal number without the minus sign is refused below.
                         EXPECT_EQ(firstClass(parsed).cardinality, -2147483647 - 1);
                     }},
        AcceptedCase{"leading_plus", edited("\"Cardinality\": 2147483647", "\"Cardinality\": +1"),
                     [](const ModuleInfo& parsed) { EXPECT_EQ(firstClass(parsed).cardinality, 1); }},
        AcceptedCase{"fractional_scale_factors",
                     withClassKey(R"("Snapshots": [{"Scale Factor": 1.5, "Path": "a"},
                                  {"Scale Factor": .5, "Path": "b"},
                                  {"Scale Factor": 2., "Path": "c"},
                                  {"Scale Factor": 25E-1, "Path": "d"},
                                  {"Scale Factor": 0x3, "Path": "e"},
                                  {"Scale Factor": +Infinity, "Path": "f"}])"),
                     [](const ModuleInfo& parsed) {
                         // Covers a plain fraction, a missing integer part, a missing fraction
                         // part, an exponent (25E-1 is 2.5), hexadecimal and a signed infinity.
                         // The finite results all have exact binary forms, so they can be compared
                         // with ==.
                         const auto& snapshots = firstClass(parsed).snapshots;
                         ASSERT_EQ(snapshots.size(), 6u);
                         EXPECT_EQ(snapshots[0].scaleFactor, 1.5);
                         EXPECT_EQ(snapshots[1].scaleFactor, 0.5);
                         EXPECT_EQ(snapshots[2].scaleFactor, 2.0);
                         EXPECT_EQ(snapshots[3].scaleFactor, 2.5);
                         EXPECT_EQ(snapshots[4].scaleFactor, 3.0);
                         // An infinite scale factor is accepted, while zero is refused by the
                         // snapshot_scale_zero case.
                         EXPECT_TRUE(std::isinf(snapshots[5].scaleFactor));
                         EXPECT_EQ(snapshots[5].path, "f");
                     }},
        AcceptedCase{
            "compatibility",
            withTopLevelKey(R"("Compatibility": [{"New": "N1", "Old": ["O1", "O2"]},
                                     {"Old": ["O3"], "New": "N2"}])"),
            [](const ModuleInfo& parsed) {
                // The second entry has Old before New, so this also shows that key order inside an
                // entry does not matter.
                ASSERT_EQ(parsed.compatibility.size(), 2u);
                EXPECT_EQ(parsed.compatibility[1].newCID, "N2");
                EXPECT_EQ(parsed.compatibility[0].oldCID, (std::vector<std::string>{"O1", "O2"}));
            }},
        AcceptedCase{"keys_in_any_order_crlf",
                     "{\r\n\"Classes\": [],\r\n\t\"Factory Info\": {\"Flags\": {}, \"E-Mail\": "
                     "\"\", \"URL\": \"\", \"Vendor\": \"\"},\r\n\"Version\": \"\", \"Name\": "
                     "\"\"}\r\n",
                     [](const ModuleInfo& parsed) {
                         // Required keys may have empty values: an empty class list, empty strings
                         // and an empty flags object all parse. Only leaving the key out is an
                         // error.
                         EXPECT_TRUE(parsed.classes.empty());
                         EXPECT_EQ(parsed.factoryInfo.flags, 0);
                     }}),
    [](const testing::TestParamInfo<AcceptedCase>& paramInfo) { return paramInfo.param.what; });

// The members to put between the braces of the factory's Flags object, and the bit mask they must
// give.
struct FlagsCase {
    const char* what;
    std::string flags;
    int32_t expected;
};

void PrintTo(const FlagsCase& param, std::ostream* os) {
    *os << param.what;
}

class ModuleInfoFlags : public testing::TestWithParam<FlagsCase> {};

// The edit is made inside the test body, so unlike in the case lists a stale one fails only these
// tests. No error stream is passed, which the parser has to accept on success too.
TEST_P(ModuleInfoFlags, NamedBooleansGiveFactoryBits) {
    const auto info = parseJson(
        edited(R"("Flags": {"Unicode": true})", "\"Flags\": {" + GetParam().flags + "}"), nullptr);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->factoryInfo.flags, GetParam().expected);
}

// Three names map to bits 0, 3 and 4, so together they give 1 + 8 + 16 = 25. That case also ends
// in a trailing comma. A flag set to false is a known key that adds no bit, which differs from an
// unknown flag, refused below even when false.
INSTANTIATE_TEST_SUITE_P(
    Bits, ModuleInfoFlags,
    testing::Values(
        FlagsCase{"none", "", 0},
        FlagsCase{"discardable", R"("Classes Discardable": true)", 1 << 0},
        FlagsCase{"non_discardable", R"("Component Non Discardable": true)", 1 << 3},
        FlagsCase{"unicode", R"(Unicode: true)", 1 << 4},
        FlagsCase{
            "all",
            R"("Unicode": true, "Classes Discardable": true, "Component Non Discardable": true,)",
            (1 << 0) | (1 << 3) | (1 << 4)},
        FlagsCase{"false_sets_nothing", R"("Classes Discardable": false)", 0}),
    [](const testing::TestParamInfo<FlagsCase>& paramInfo) { return paramInfo.param.what; });

// A text that must not parse. The name is a std::string, not a pointer as in AcceptedCase, because
// missingKeyCases() builds its names at run time and they have to live as long as the case.
struct RefusedCase {
    std::string what;
    std::string text;
};

void PrintTo(const RefusedCase& param, std::ostream* os) {
    *os << param.what;
}

class ModuleInfoRefused : public testing::TestWithParam<RefusedCase> {};

// Only the presence of a message is checked, not its wording, so messages can be reworded freely.
// It also means that a case refused for the wrong reason still passes, so each text should hold
// exactly one mistake.
TEST_P(ModuleInfoRefused, GivesNothingAndSaysWhy) {
    std::ostringstream errors;
    EXPECT_FALSE(parseJson(GetParam().text, &errors)) << GetParam().text;
    EXPECT_FALSE(errors.str().empty());
    EXPECT_FALSE(parseJson(GetParam().text, nullptr)); // no stream: still nothing, no throw
}

// Every key the format requires, each taken out of kMinimal in turn.
std::vector<RefusedCase> missingKeyCases() {
    // Each member is cut out with one neighbouring comma: the one after it, or the one before it
    // for the last key of an object. What remains is well formed, so the missing key is the only
    // reason to refuse it. Entries that span lines must match the line breaks and indentation of
    // kMinimal exactly, or edited() throws.
    const std::vector<std::pair<std::string, std::string>> members = {
        {"name", R"("Name": "Module",)"},
        {"version", R"("Version": "1.0",)"},
        {"factory_vendor", R"("Vendor": "Factory Vendor",)"},
        {"factory_url", R"("URL": "",)"},
        {"factory_email", R"("E-Mail": "",)"},
        {"factory_flags", R"(,
    "Flags": {"Unicode": true})"},
        {"factory_info", R"("Factory Info": {
    "Vendor": "Factory Vendor",
    "URL": "",
    "E-Mail": "",
    "Flags": {"Unicode": true}
  },)"},
        {"classes", R"(,
  "Classes": [)"},
        {"class_cid", R"("CID": "0123456789ABCDEF0123456789ABCDEF",)"},
        {"class_category", R"("Category": "Audio Module Class",)"},
        {"class_name", R"("Name": "Effect",)"},
        {"class_vendor", R"("Vendor": "Class Vendor",)"},
        {"class_version", R"("Version": "2.0",)"},
        {"class_sdk_version", R"("SDKVersion": "VST 3.7.9",)"},
        {"class_flags", R"("Class Flags": 0,)"},
        {"class_cardinality", R"(,
      "Cardinality": 2147483647)"},
    };
    std::vector<RefusedCase> cases;
    for (const auto& [what, member] : members) {
        std::string text = edited(member, "");
        // Cutting only the key would leave the class objects loose after Factory Info. The first
        // line break followed by four spaces and a brace is where the first class starts, so the
        // text is cut there and a new brace closes the root, leaving Name, Version and Factory
        // Info.
        if (what == "classes") // the rest of the array goes with it
            text = text.substr(0, text.find("\n    {")) + "}";
        // The prefix keeps these names readable in the test list, as in missing_class_cid.
        cases.push_back({"missing_" + what, text});
    }
    return cases;
}

// The list is a function result, so it is built when gtest asks for it at registration, after
// kMinimal has been initialised.
INSTANTIATE_TEST_SUITE_P(MissingKeys, ModuleInfoRefused, testing::ValuesIn(missingKeyCases()),
                         [](const testing::TestParamInfo<RefusedCase>& paramInfo) {
                             return paramInfo.param.what;
                         });

// These texts are well formed JSON5, so the refusal has to come from the rules on keys, types and
// ranges. Duplicates are refused even when both values agree. Integer fields take no fraction or
// exponent, not even 1.0, and the range cases sit just past the limits: 0x100000000 is 2^32 and
// 2147483648 is 2^31. In classes_object the added closing brace balances the one opened by the
// edit, so that only the type of Classes is wrong.
INSTANTIATE_TEST_SUITE_P(
    Format, ModuleInfoRefused,
    testing::Values(
        RefusedCase{"unknown_top_level_key", withTopLevelKey(R"("Comment": "")")},
        RefusedCase{"unknown_class_key", withClassKey(R"("Class Flags2": 0)")},
        RefusedCase{"unknown_factory_key", edited(R"("URL": "",)", R"("URL": "", "Phone": "",)")},
        RefusedCase{"unknown_flag",
                    edited(R"("Unicode": true)", R"("Unicode": true, "Simple Mode": false)")},
        RefusedCase{"unknown_snapshot_key",
                    withClassKey(R"("Snapshots": [{"Scale Factor": 1, "Path": "p", "X": 1}])")},
        RefusedCase{"unknown_compatibility_key",
                    withTopLevelKey(R"("Compatibility": [{"New": "N", "Old": ["O"], "X": 1}])")},
        RefusedCase{"compatibility_empty_new",
                    withTopLevelKey(R"("Compatibility": [{"New": "", "Old": ["O"]}])")},
        RefusedCase{"compatibility_empty_old",
                    withTopLevelKey(R"("Compatibility": [{"New": "N", "Old": []}])")},
        RefusedCase{"compatibility_without_old",
                    withTopLevelKey(R"("Compatibility": [{"New": "N"}])")},
        RefusedCase{"compatibility_without_new",
                    withTopLevelKey(R"("Compatibility": [{"Old": ["O"]}])")},
        RefusedCase{"compatibility_not_array", withTopLevelKey(R"("Compatibility": {})")},
        RefusedCase{"snapshot_scale_zero",
                    withClassKey(R"("Snapshots": [{"Scale Factor": 0, "Path": "p"}])")},
        RefusedCase{"snapshot_empty_path",
                    withClassKey(R"("Snapshots": [{"Scale Factor": 1, "Path": ""}])")},
        RefusedCase{"snapshot_without_path", withClassKey(R"("Snapshots": [{"Scale Factor": 1}])")},
        RefusedCase{"snapshot_scale_text",
                    withClassKey(R"("Snapshots": [{"Scale Factor": "1", "Path": "p"}])")},
        RefusedCase{"snapshot_not_object", withClassKey(R"("Snapshots": ["p"])")},
        RefusedCase{"duplicate_top_level_key", withTopLevelKey(R"("Name": "Again")")},
        RefusedCase{"duplicate_class_key", withClassKey(R"("CID": "FEDC")")},
        RefusedCase{"duplicate_flag",
                    edited(R"("Unicode": true)", R"("Unicode": true, "Unicode": true)")},
        RefusedCase{"flag_not_boolean", edited(R"("Unicode": true)", R"("Unicode": 1)")},
        RefusedCase{"flags_not_object", edited(R"({"Unicode": true})", "[]")},
        RefusedCase{"name_not_text", edited(R"("Name": "Module")", R"("Name": 3)")},
        RefusedCase{"name_null", edited(R"("Name": "Module")", R"("Name": null)")},
        RefusedCase{"sub_category_not_text", withClassKey(R"("Sub Categories": ["Fx", 1])")},
        RefusedCase{"sub_categories_text", withClassKey(R"("Sub Categories": "Fx|Delay")")},
        RefusedCase{"classes_object", edited("\"Classes\": [", "\"Classes\": {\"A\": [") + "}"},
        RefusedCase{"class_not_object", edited("\"Classes\": [", "\"Classes\": [1, ")},
        RefusedCase{"class_flags_fraction", edited(R"("Class Flags": 0)", R"("Class Flags": 1.5)")},
        RefusedCase{"class_flags_point_zero",
                    edited(R"("Class Flags": 0)", R"("Class Flags": 1.0)")},
        RefusedCase{"class_flags_exponent", edited(R"("Class Flags": 0)", R"("Class Flags": 1e2)")},
        RefusedCase{"class_flags_negative", edited(R"("Class Flags": 0)", R"("Class Flags": -1)")},
        RefusedCase{"class_flags_too_big",
                    edited(R"("Class Flags": 0)", R"("Class Flags": 0x100000000)")},
        RefusedCase{"class_flags_text", edited(R"("Class Flags": 0)", R"("Class Flags": "0")")},
        RefusedCase{"class_flags_boolean",
                    edited(R"("Class Flags": 0)", R"("Class Flags": false)")},
        RefusedCase{"cardinality_too_big",
                    edited("\"Cardinality\": 2147483647", "\"Cardinality\": 2147483648")},
        RefusedCase{"cardinality_hex_too_big",
                    edited("\"Cardinality\": 2147483647", "\"Cardinality\": 0x80000000")},
        RefusedCase{"cardinality_huge",
                    edited("\"Cardinality\": 2147483647", "\"Cardinality\": 99999999999999999999")},
        RefusedCase{"cardinality_nan",
                    edited("\"Cardinality\": 2147483647", "\"Cardinality\": NaN")},
        RefusedCase{"root_array", "[" + kMinimal + "]"}, RefusedCase{"root_text", R"("Module")"}),
    [](const testing::TestParamInfo<RefusedCase>& paramInfo) { return paramInfo.param.what; });

// Here the text itself is malformed or uses a form this reader does not take; JSON5 proper allows
// the byte order mark, the \x escape and the vertical tab. Texts with a NUL are built with an
// explicit length, as a plain literal would end at it: "// end" plus the NUL is 7 characters.
// cut_short drops the last bracket, line feed and brace. deep_nesting must come back as an
// ordinary refusal; a reader recursing once per bracket with no limit could run out of stack on
// its 100000 levels.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ModuleInfoRefused,
    testing::Values(
        RefusedCase{"empty", ""}, RefusedCase{"only_blanks_and_comments", " \n// nothing\n"},
        RefusedCase{"byte_order_mark", "\xEF\xBB\xBF" + kMinimal},
        RefusedCase{"trailing_nul", kMinimal + std::string(1, '\0')},
        RefusedCase{"nul_in_trailing_comment", kMinimal + std::string("// end\0", 7)},
        RefusedCase{"nul_inside", edited(R"("Effect")", std::string("\"Eff\0ect\"", 9))},
        RefusedCase{"cut_short", kMinimal.substr(0, kMinimal.size() - 3)},
        RefusedCase{"text_after_root", kMinimal + " {}"},
        RefusedCase{"second_comma", edited(R"("Name": "Module",)", R"("Name": "Module",,)")},
        RefusedCase{"lone_comma_in_array", withClassKey(R"("Sub Categories": [,])")},
        RefusedCase{"missing_comma", edited(R"("Name": "Module",)", R"("Name": "Module")")},
        RefusedCase{"equals_for_colon", edited(R"("Name": "Module")", R"("Name" = "Module")")},
        RefusedCase{"missing_braces", kMinimal.substr(1, kMinimal.size() - 2)},
        RefusedCase{"unquoted_key_with_space", edited(R"("Class Flags")", "Class Flags")},
        RefusedCase{"unquoted_key_with_hyphen", edited(R"("E-Mail")", "E-Mail")},
        RefusedCase{"unquoted_value", edited(R"("Effect")", "Effect")},
        RefusedCase{"mixed_quotes", edited(R"("Effect")", R"("Effect')")},
        RefusedCase{"unterminated_comment", kMinimal + "/* open"},
        RefusedCase{"single_slash", edited(R"("Name": "Module",)", R"("Name": "Module", /)")},
        RefusedCase{"raw_line_feed_in_string", edited(R"("Effect")", "\"Eff\nect\"")},
        RefusedCase{"raw_tab_in_string", edited(R"("Effect")", "\"Eff\tect\"")},
        RefusedCase{"unknown_escape", edited(R"("Effect")", R"("Eff\x65ct")")},
        RefusedCase{"short_unicode_escape", edited(R"("Effect")", R"("Eff\u65ct")")},
        RefusedCase{"lone_high_surrogate", edited(R"("Effect")", R"("\uD83C")")},
        RefusedCase{"lone_low_surrogate", edited(R"("Effect")", R"("\uDFB5x")")},
        RefusedCase{"leading_zero", edited("\"Cardinality\": 2147483647", "\"Cardinality\": 01")},
        RefusedCase{"hex_without_digits", edited(R"("Class Flags": 0)", R"("Class Flags": 0x)")},
        RefusedCase{"lone_point", edited(R"("Class Flags": 0)", R"("Class Flags": .)")},
        RefusedCase{"exponent_without_digits",
                    withClassKey(R"("Snapshots": [{"Scale Factor": 1e, "Path": "p"}])")},
        RefusedCase{"double_sign", edited(R"("Class Flags": 0)", R"("Class Flags": --1)")},
        RefusedCase{"capital_true", edited(R"("Unicode": true)", R"("Unicode": True)")},
        RefusedCase{"lower_case_infinity",
                    withClassKey(R"("Snapshots": [{"Scale Factor": infinity, "Path": "p"}])")},
        RefusedCase{"vertical_tab_blank", edited(R"("Name": "Module",)", "\"Name\":\v\"Module\",")},
        RefusedCase{"deep_nesting", std::string(100000, '[')}),
    [](const testing::TestParamInfo<RefusedCase>& paramInfo) { return paramInfo.param.what; });

} // namespace

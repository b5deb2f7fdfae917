// The list order and the list file: what is written, what the entry check keeps.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "discovery/plugin_list_file.h"
#include "discovery/plugin_list_json.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The defaults let a case name just the fields that matter to it; where only the name is given,
// entries tie on plugin name, path and id. The two flags are left as VST3PluginInfo sets them.
VST3PluginInfo entry(std::string name, std::string pluginName = "P", std::string path = "/p",
                     std::string id = "ID") {
    VST3PluginInfo info;
    info.name = std::move(name);
    info.pluginName = std::move(pluginName);
    info.path = std::move(path);
    info.id = std::move(id);
    return info;
}

// Takes the list by value, so sorting leaves the case's own input alone. Joining all four text
// fields with slashes tells apart entries whose names differ only in case; a path such as "/p"
// brings its own slash, hence "alpha/P//p/ID".
std::vector<std::string> namesInOrder(std::vector<VST3PluginInfo> list) {
    std::sort(list.begin(), list.end(), pluginListLess);
    std::vector<std::string> names;
    for (const auto& info : list)
        names.push_back(info.name + "/" + info.pluginName + "/" + info.path + "/" + info.id);
    return names;
}

struct OrderCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* what;
    std::vector<VST3PluginInfo> input;
    std::vector<std::string> expected; // name/pluginName/path/id
};

// Test names stay readable in ctest.
void PrintTo(const OrderCase& param, std::ostream* os) {
    *os << param.what;
}

class ListOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(ListOrder, SortsByFoldedNamesThenPathThenId) {
    EXPECT_EQ(namesInOrder(GetParam().input), GetParam().expected);
    // Reverse input must give the same order: the order is total on distinct entries.
    std::vector<VST3PluginInfo> reversed(GetParam().input.rbegin(), GetParam().input.rend());
    EXPECT_EQ(namesInOrder(reversed), GetParam().expected);
}

// Cases for the later keys tie on the keys before them, ignoring case for the two names. In
// path_is_exact the names and plugin names fold to the same text, so "/B" (0x42) goes before "/b"
// (0x62). In non_ascii_after_ascii the first byte 0xC3 must compare as unsigned to land after "z"
// (0x7A). That literal is split because "c" is a hex digit and would otherwise be read as part of
// the \x89 escape.
INSTANTIATE_TEST_SUITE_P(
    Keys, ListOrder,
    testing::Values(OrderCase{"case_folded_name",
                              {entry("Zeta"), entry("alpha"), entry("Beta")},
                              {"alpha/P//p/ID", "Beta/P//p/ID", "Zeta/P//p/ID"}},
                    OrderCase{"non_ascii_after_ascii",
                              {entry("\xC3\x89"
                                     "cho"),
                               entry("zed"), entry("Zed2")},
                              {"zed/P//p/ID", "Zed2/P//p/ID",
                               "\xC3\x89"
                               "cho/P//p/ID"}},
                    OrderCase{"prefix_first",
                              {entry("Delay X"), entry("Delay")},
                              {"Delay/P//p/ID", "Delay X/P//p/ID"}},
                    OrderCase{"plugin_name_decides",
                              {entry("delay", "b"), entry("Delay", "A")},
                              {"Delay/A//p/ID", "delay/b//p/ID"}},
                    OrderCase{"path_is_exact",
                              {entry("Delay", "p", "/b"), entry("delay", "P", "/B")},
                              {"delay/P//B/ID", "Delay/p//b/ID"}},
                    OrderCase{"id_last",
                              {entry("Comp", "Dyn", "/d", "BB"), entry("comp", "Dyn", "/d", "AA")},
                              {"comp/Dyn//d/AA", "Comp/Dyn//d/BB"}}),
    [](const testing::TestParamInfo<OrderCase>& paramInfo) { return paramInfo.param.what; });

// Only the last dot of the last element counts: "A.b.vst3" loses ".vst3" alone, and the dot in the
// folder "a.d" is ignored. A path ending in a slash has an empty last element and so gives an
// empty name.
TEST(PluginName, IsTheLastElementWithoutItsExtension) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/usr/lib/vst3/Acme Delay.vst3", "Acme Delay"},
        {"/a/Vendor/A.b.vst3", "A.b"},
        {"Bare.vst3", "Bare"},
        {"/a/.vst3", ".vst3"}, // a leading dot starts no extension
        {"/a.d/NoExtension", "NoExtension"},
        {"/a/..", ".."},
        {"/a/trailing/", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(pluginNameFromPath(path), name) << path;
}

// The signs are the direct neighbours of the letter ranges: "@" and "[" enclose A to Z, "`" and
// "{" enclose a to z. A range check that is off by one would change one of them, for example "@"
// into "`".
TEST(FoldAsciiCase, TouchesOnlyAsciiLetters) {
    EXPECT_EQ(foldAsciiCase("AZaz@[`{\xC3\x89"), "azaz@[`{\xC3\x89");
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own TempDir
// and without a list file until the test writes it.
class ListFile : public testing::Test {
  protected:
    std::string listPath() const { return dir / "vst3list.json"; }
    // Creates the bundle as a real folder, because readPluginList drops entries whose path does
    // not exist.
    std::string existingBundle(const std::string& name) const {
        const std::string path = dir / name;
        fs::create_directories(path);
        return path;
    }
    // Parses with JsonCpp instead of calling readPluginList, so the file's keys are checked on
    // their own and a mistake shared by writer and reader cannot cancel out.
    Json::Value parsedFile() const {
        Json::Value root;
        std::istringstream text(readFile(listPath()));
        Json::CharReaderBuilder builder;
        std::string errors;
        EXPECT_TRUE(Json::parseFromStream(builder, text, &root, &errors)) << errors;
        return root;
    }
    TempDir dir;
};

TEST_F(ListFile, WritesEveryFieldInListOrderAndReadsItBack) {
    VST3PluginInfo first = entry("Comp", "Dyn", existingBundle("Dyn.vst3"), "AA");
    first.isFX = true;
    // Shares the first entry's path: one bundle may offer several classes, and each is an entry of
    // its own.
    VST3PluginInfo second = entry("Synth", "Dyn", first.path, "BB");
    second.discardable = true;
    ASSERT_TRUE(writePluginList(listPath(), {first, second}));

    const Json::Value root = parsedFile();
    EXPECT_EQ(root["version"].asInt(), 1);
    ASSERT_EQ(root["plugins"].size(), 2u);
    const Json::Value& item = root["plugins"][0];
    // Pins the number of keys, so a key added to the written entries fails here until this test
    // covers it.
    EXPECT_EQ(item.getMemberNames().size(), 6u);
    EXPECT_EQ(item["name"].asString(), "Comp");
    EXPECT_EQ(item["id"].asString(), "AA");
    EXPECT_EQ(item["path"].asString(), first.path);
    EXPECT_EQ(item["pluginName"].asString(), "Dyn");
    EXPECT_TRUE(item["isFX"].asBool());
    EXPECT_FALSE(item["discardable"].asBool());

    const auto read = readPluginList(listPath());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (std::vector<VST3PluginInfo>{first, second}));
}

TEST_F(ListFile, EntryCheckKeepsOnlyExistingPaths) {
    const std::string bundle = existingBundle("Kept.vst3");
    const std::string plainFile = dir / "file.vst3";
    writeFile(plainFile, "x");
    const std::string loop = dir / "loop";
    // The link points to itself, so resolving it fails with an error other than "not found". That
    // separates it from the "gone" entry, which is dropped without a log line.
    fs::create_symlink(loop, loop); // its status cannot be read
    // The paths are pasted between raw string pieces without JSON escaping, which works as long as
    // the temporary folder's path holds no quote or backslash.
    writeFile(listPath(), R"({"version": 1, "plugins": [
        {"name": "no path"},
        {"name": "empty", "path": ""},
        {"name": "gone", "path": ")" +
                              (dir / "Gone.vst3") + R"("},
        {"name": "loop", "path": ")" +
                              loop + R"("},
        {"name": "file", "path": ")" +
                              plainFile + R"("},
        {"name": "kept", "path": ")" +
                              bundle + R"(", "isFX": true}
    ]})");

    LogCapture log;
    const auto read = readPluginList(listPath());
    ASSERT_TRUE(read);
    // Four of the six entries go: no path, empty path, missing and unreadable. The plain file
    // stays, since the check asks whether the path exists and not whether it is a folder.
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].name, "file");
    EXPECT_EQ((*read)[1].name, "kept");
    EXPECT_EQ((*read)[1].id, ""); // missing keys read as empty text / false
    EXPECT_FALSE((*read)[1].discardable);
    ASSERT_EQ(log.lines().size(), 1u); // only the unreadable path is worth a line
    EXPECT_EQ(log.lines()[0].level, 100);
    // Searching backwards from position 0 makes this a prefix test; the system's error text after
    // the colon is left open.
    EXPECT_EQ(log.lines()[0].text.rfind("[VST3 Scanner] Cannot access " + loop + ": ", 0), 0u)
        << log.lines()[0].text;
}

TEST_F(ListFile, NoListWithoutObjectOrPluginsArray) {
    EXPECT_FALSE(readPluginList(listPath())); // missing
    writeFile(listPath(), "{ not json");
    EXPECT_FALSE(readPluginList(listPath()));
    writeFile(listPath(), R"({"version": 1})");
    EXPECT_FALSE(readPluginList(listPath()));
    // An empty array is a valid list with no entries, unlike the failures above, and a missing
    // "version" does not matter. Callers must therefore test the optional before its size.
    writeFile(listPath(), R"({"plugins": []})");
    const auto empty = readPluginList(listPath());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(ListFile, FallsBackToTheBackupOfAnInterruptedSave) {
    const std::string bundle = existingBundle("B.vst3");
    ASSERT_TRUE(writePluginList(listPath(), {entry("first", "B", bundle)}));
    // The second save is what leaves "first" in the backup. With the main file then cut short,
    // getting "first" and not "second" shows that the backup was read.
    ASSERT_TRUE(writePluginList(listPath(), {entry("second", "B", bundle)}));
    writeFile(listPath(), "{ truncated");
    const auto read = readPluginList(listPath());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].name, "first");
}

// The parent folder is missing and the writer does not create it, so the save returns false.
TEST_F(ListFile, WriteFailureIsReported) {
    EXPECT_FALSE(writePluginList(dir / "missing-folder/vst3list.json", {}));
}

} // namespace

namespace {

struct ListTextCase {
    const char* what;
    std::string text;
    bool isList;    // gives a list
    bool isObject;  // a well-formed object (so the backup is not tried)
    size_t entries; // when isList
};

// Must stay in the same namespace as ListTextCase, because GoogleTest finds it by
// argument-dependent lookup.
void PrintTo(const ListTextCase& param, std::ostream* os) {
    *os << param.what;
}

class ListText : public testing::TestWithParam<ListTextCase> {};

TEST_P(ListText, IsReadAsTheSettingsReaderWould) {
    bool isObject = false;
    const auto contents = parsePluginListText(GetParam().text, &isObject);
    EXPECT_EQ(contents.has_value(), GetParam().isList);
    EXPECT_EQ(isObject, GetParam().isObject);
    // EXPECT_EQ does not end the test, so a case that wrongly gave no list would otherwise
    // dereference an empty optional here.
    if (contents) {
        EXPECT_EQ(contents->entries.size(), GetParam().entries);
    }
}

// An empty object counts as an entry, so [1, "a", null, {}] gives one. A bad escape rejects the
// whole text, not just its field. The 100000 open brackets must be refused without recursing once
// per level, which could exhaust the stack.
INSTANTIATE_TEST_SUITE_P(
    Texts, ListText,
    testing::Values(
        ListTextCase{"empty_list", R"({"version": 1, "plugins": []})", true, true, 0},
        ListTextCase{"no_plugins", R"({"version": 1})", false, true, 0},
        ListTextCase{"plugins_not_array", R"({"plugins": {}})", false, true, 0},
        ListTextCase{"not_an_object", R"([{"plugins": []}])", false, false, 0},
        ListTextCase{"truncated", R"({"plugins": [{"name": "A")", false, false, 0},
        ListTextCase{"empty_text", "", false, false, 0},
        ListTextCase{"comments_and_trailing_text", "// list\n{/* x */ \"plugins\": [{}]} trailing",
                     true, true, 1},
        ListTextCase{"non_object_items_give_no_entry", R"({"plugins": [1, "a", null, {}]})", true,
                     true, 1},
        ListTextCase{"unknown_nested_values_are_passed_over",
                     R"({"extra": {"a": [1, 2.5e3, {"b": null}]}, "plugins": [{"x": [true]}]})",
                     true, true, 1},
        ListTextCase{"bad_escape", R"({"plugins": [{"name": "\q"}]})", false, false, 0},
        ListTextCase{"deep_nesting", "{\"x\": " + std::string(100000, '[') + "}", false, false, 0}),
    [](const testing::TestParamInfo<ListTextCase>& paramInfo) { return paramInfo.param.what; });

TEST(ListText, FieldsEscapesTypesAndStamps) {
    // The json delimiter is needed because "crashed (signal 11)" contains a bracket followed by a
    // quote, which would end a plain raw string. The first mtime lies beyond 2^53 and would be
    // rounded if it passed through a double.
    const std::string text = R"json({
        "plugins": [
            {"name": "Tab\tQuote\" \u00e9 \ud83c\udfb5 \ud800", "id": "ID", "path": "/b/A.vst3",
             "pluginName": "A", "isFX": true, "discardable": false, "name": "Last wins\n"},
            {"name": "Damaged", "id": 7, "path": "/b/A.vst3", "isFX": "yes"},
            "not an object"
        ],
        "bundles": [{"path": "/b/A.vst3", "mtime": 1797622592417242072, "size": 42},
                    {"path": "/b/Old.vst3", "mtime": 5}],
        "skipped": [{"path": "/b/Bad.vst3", "reason": "crashed (signal 11)", "mtime": 1,
                     "size": 2}]
    })json";
    const auto contents = parsePluginListText(text);
    ASSERT_TRUE(contents);
    // A wrong-typed field damages its entry: dropped, described, and its bundle marked for
    // reading again; an item that is not an object is described too.
    ASSERT_EQ(contents->entries.size(), 1u);
    const VST3PluginInfo& entry = contents->entries[0];
    EXPECT_EQ(entry.name, "Last wins\n");
    EXPECT_EQ(entry.id, "ID");
    EXPECT_EQ(entry.path, "/b/A.vst3");
    EXPECT_TRUE(entry.isFX);
    EXPECT_FALSE(entry.discardable);
    ASSERT_EQ(contents->damagedEntries.size(), 2u);
    // Numbering starts at 0 and counts array items, damaged ones included. Entry 1 has two wrong
    // types, "id" and "isFX", but is described once, by the first.
    EXPECT_EQ(contents->damagedEntries[0], "entry 1 (/b/A.vst3) holds \"id\" of the wrong type");
    EXPECT_EQ(contents->damagedEntries[1], "entry 2 is not an object");
    // The intact entry of the same bundle is kept although the bundle is marked; entry 2 has no
    // path and so marks nothing.
    EXPECT_EQ(contents->damagedBundles, (std::unordered_set<std::string>{"/b/A.vst3"}));
    // Without "probe" the bundle was read by an older scanner: the stamp is not the current one.
    EXPECT_EQ(contents->stamps.at("/b/A.vst3"), (BundleStamp{1797622592417242072LL, 42, 0}));
    EXPECT_EQ(contents->stamps.at("/b/Old.vst3").size, -1); // no size: unknown stamp
    ASSERT_EQ(contents->skipped.size(), 1u);
    EXPECT_EQ(contents->skipped[0].reason, "crashed (signal 11)");

    // Parsed separately because the repeated "name" above replaced the text with these escapes.
    const auto escaped = parsePluginListText(
        R"({"plugins": [{"name": "Tab\tQuote\" \u00e9 \ud83c\udfb5 \ud800"}]})");
    ASSERT_TRUE(escaped);
    // The surrogate pair d83c dfb5 joins to U+1F3B5, four bytes in UTF-8. The lone d800 has no
    // partner and becomes the replacement character U+FFFD (EF BF BD) instead of failing the
    // parse.
    EXPECT_EQ(escaped->entries[0].name, "Tab\tQuote\" \xC3\xA9 \xF0\x9F\x8E\xB5 \xEF\xBF\xBD");
}

// What the scanner writes, the fast reader reads back field for field, stamps and skipped
// bundles included.
TEST(ListText, ReadsBackWhatTheScannerWrites) {
    TempDir dir;
    const std::string listPath = dir / "vst3list.json";
    std::filesystem::create_directories(dir / "A.vst3");
    PluginListContents written;
    // The control character must be escaped in JSON and the two-byte letter must survive
    // unchanged. Both flags are true, so a flag lost on the way would show up as false.
    written.entries.push_back({"N\x01\xC3\xA9", "ID", dir / "A.vst3", "A", true, true, {}});
    written.stamps[dir / "A.vst3"] = {123456789012345678LL, 99};
    written.skipped.push_back({dir / "A.vst3", "exception: \"x\"", {1, 2}});
    ASSERT_TRUE(writePluginListContents(listPath, written));
    const auto read = readPluginListContents(listPath);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entries, written.entries);
    EXPECT_EQ(read->stamps, written.stamps);
    EXPECT_EQ(read->skipped, written.skipped);
}

} // namespace

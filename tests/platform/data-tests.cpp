// Settings data: JSON with comments, key order, shared children, and the crash-safe save.
#include <tavlo/base.h>
#include <tavlo/data.h>

#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "temp-folder.h"

namespace {

// Owns one reference and releases it at the end of the scope, also when a failed ASSERT leaves the
// test early. It must not be copied, because both copies would release the same reference.
struct DataRef {
    explicit DataRef(tavlo_data_t* data) : data(data) {}
    ~DataRef() { tavlo_data_release(data); }
    tavlo_data_t* data;
};

// The text belongs to the library's allocator, so it is copied first and then given back with
// tavlo_free. A null answer becomes an empty string, which does not parse as JSON.
std::string jsonOf(tavlo_data_t* data) {
    char* text = tavlo_data_get_json(data);
    std::string copy = text ? text : "";
    tavlo_free(text);
    return copy;
}

// True for anything at this path, folders included, and false whenever stat fails for whatever
// reason.
bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

TEST(DataJson, AcceptsCommentsAndTrailingCommas) {
    DataRef data(tavlo_data_create_from_json(R"({
        // the list
        "version": 1, /* block comment */
        "plugins": [ { "name": "Gate", "isFX": true, }, ],
    })"));
    ASSERT_NE(data.data, nullptr);
    EXPECT_EQ(tavlo_data_get_int(data.data, "version"), 1);
    tavlo_data_array_t* plugins = tavlo_data_get_array(data.data, "plugins");
    ASSERT_EQ(tavlo_data_array_count(plugins), 1u);
    tavlo_data_t* item = tavlo_data_array_item(plugins, 0);
    EXPECT_STREQ(tavlo_data_get_string(item, "name"), "Gate");
    EXPECT_TRUE(tavlo_data_get_bool(item, "isFX"));
    // The item and the array were each handed out with a reference of their own, so each needs its
    // own release.
    tavlo_data_release(item);
    tavlo_data_array_release(plugins);
}

// Covers empty text, roots that are not objects, a missing value, text after the closing brace and
// an object that is never closed.
TEST(DataJson, RejectsInvalidTextAndNonObjects) {
    for (const char* text : {"", "[1, 2]", "\"text\"", "{\"a\": }", "{\"a\": 1} trailing", "{"})
        EXPECT_EQ(tavlo_data_create_from_json(text), nullptr) << text;
}

// Text nested depth levels deep: depth opening brackets of kind open ('[' or '{"a":'), each
// closed again.
std::string nested(int depth, const std::string& open, char close) {
    // For example, depth 2 with "[" and ']' gives "[[]]".
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text.append(size_t(depth), close);
    return text;
}

// The parser gives up on deep nesting by throwing; the C functions must answer null instead.
TEST(DataJson, DeepNestingIsRejectedWithoutEscapingAsAnException) {
    const std::string tooDeep[] = {
        nested(1001, "[", ']'), "{\"a\": " + nested(1001, "[", ']') + "}",
        nested(1001, "{\"a\": ", '}'), "{\"a\": " + std::string(100000, '['), // never closed
    };
    // Only the first 16 characters are printed on failure, as these texts run to many thousands.
    for (const std::string& text : tooDeep)
        EXPECT_EQ(tavlo_data_create_from_json(text.c_str()), nullptr) << text.substr(0, 16);

    // As deep as the parser goes: read, written and read back.
    DataRef deep(tavlo_data_create_from_json(("{\"a\": " + nested(998, "[", ']') + "}").c_str()));
    ASSERT_NE(deep.data, nullptr);
    // 998 arrays inside one object make 999 levels. Parsing the written text again shows that the
    // writer adds no nesting which would push it over the limit.
    DataRef again(tavlo_data_create_from_json(jsonOf(deep.data).c_str()));
    EXPECT_NE(again.data, nullptr);
}

TEST(DataJson, KeepsKeysInFileOrderAndInsertionOrder) {
    DataRef data(
        tavlo_data_create_from_json(R"({"zeta": 1, "alpha": {"y": 1, "b": 2}, "mid": 3})"));
    ASSERT_NE(data.data, nullptr);
    // A key added later goes to the end, although "beta" sorts before "mid".
    tavlo_data_set_string(data.data, "beta", "new");
    std::string json = jsonOf(data.data);
    // Order is judged by where each key first stands in the text. The one-letter keys are searched
    // with their quotes, since a bare b would also match inside "beta".
    size_t zeta = json.find("zeta"), alpha = json.find("alpha"), y = json.find("\"y\""),
           b = json.find("\"b\""), mid = json.find("mid"), beta = json.find("beta");
    EXPECT_LT(zeta, alpha);
    EXPECT_LT(y, b);
    EXPECT_LT(alpha, mid);
    EXPECT_LT(mid, beta);
}

TEST(DataJson, RoundTripsValuesAndEscapes) {
    DataRef data(tavlo_data_create());
    tavlo_data_set_string(data.data, "text", "quote \" backslash \\ newline \n ümlaut");
    // This is 2^53 + 1, which a double cannot hold: a number stored as a double on the way would
    // come back as 9007199254740992.
    tavlo_data_set_int(data.data, "big", 9007199254740993LL);
    tavlo_data_set_double(data.data, "whole", 2.0);
    tavlo_data_set_double(data.data, "ratio", 0.1);
    tavlo_data_set_bool(data.data, "flag", true);
    DataRef back(tavlo_data_create_from_json(jsonOf(data.data).c_str()));
    ASSERT_NE(back.data, nullptr);
    EXPECT_STREQ(tavlo_data_get_string(back.data, "text"),
                 "quote \" backslash \\ newline \n ümlaut");
    EXPECT_EQ(tavlo_data_get_int(back.data, "big"), 9007199254740993LL);
    // The doubles are compared exactly, so the writer must put out enough digits for 0.1 to read
    // back as the same value.
    EXPECT_EQ(tavlo_data_get_double(back.data, "whole"), 2.0);
    EXPECT_EQ(tavlo_data_get_double(back.data, "ratio"), 0.1);
    EXPECT_TRUE(tavlo_data_get_bool(back.data, "flag"));
}

TEST(Data, MissingKeysReadAsEmpty) {
    DataRef data(tavlo_data_create());
    EXPECT_STREQ(tavlo_data_get_string(data.data, "none"), "");
    EXPECT_EQ(tavlo_data_get_int(data.data, "none"), 0);
    EXPECT_FALSE(tavlo_data_get_bool(data.data, "none"));
    EXPECT_EQ(tavlo_data_get_obj(data.data, "none"), nullptr);
    EXPECT_EQ(tavlo_data_get_array(data.data, "none"), nullptr);
    EXPECT_FALSE(tavlo_data_has_user_value(data.data, "none"));
    // A null object reads like one without the key, so this getter needs no check before it.
    EXPECT_STREQ(tavlo_data_get_string(nullptr, "none"), "");
}

// Attaching stores a reference to the same object, so a value set on the child afterwards is
// visible through the parent.
TEST(Data, ChildObjectsAreSharedNotCopied) {
    DataRef parent(tavlo_data_create());
    DataRef child(tavlo_data_create());
    tavlo_data_set_obj(parent.data, "child", child.data);
    tavlo_data_set_int(child.data, "late", 7); // set after it was attached

    tavlo_data_t* got = tavlo_data_get_obj(parent.data, "child");
    EXPECT_EQ(got, child.data);
    EXPECT_EQ(tavlo_data_get_int(got, "late"), 7);
    // Reading the child out took another reference, apart from the one that the DataRef holds.
    tavlo_data_release(got);
}

TEST(Data, TextStaysValidWhileOtherKeysChange) {
    DataRef data(tavlo_data_create());
    tavlo_data_set_string(data.data, "a", "short");
    const char* text = tavlo_data_get_string(data.data, "a");
    // A hundred new keys and one removal would move the string if adding or erasing entries
    // relocated the existing ones.
    for (int i = 0; i < 100; ++i)
        tavlo_data_set_int(data.data, ("key" + std::to_string(i)).c_str(), i);
    tavlo_data_erase(data.data, "key0");
    EXPECT_STREQ(text, "short");
}

TEST(Data, ApplyMakesAnIndependentDeepCopy) {
    DataRef source(tavlo_data_create_from_json(R"({"inner": {"v": 1}})"));
    DataRef target(tavlo_data_create_from_json(R"({"old": 1})"));
    tavlo_data_apply(target.data, source.data);
    // Applying replaces the whole content: keys that the source lacks are gone, not merged.
    EXPECT_FALSE(tavlo_data_has_user_value(target.data, "old"));

    tavlo_data_t* sourceInner = tavlo_data_get_obj(source.data, "inner");
    // Changes the source's nested object after the copy. The target still reads 1, unlike a child
    // attached with tavlo_data_set_obj, which would show the 2.
    tavlo_data_set_int(sourceInner, "v", 2);
    tavlo_data_t* targetInner = tavlo_data_get_obj(target.data, "inner");
    EXPECT_EQ(tavlo_data_get_int(targetInner, "v"), 1);
    tavlo_data_release(sourceInner);
    tavlo_data_release(targetInner);
}

class SafeSave : public testing::Test {
  protected:
    // Must stay the first member: members are initialized in the order of their declaration, and
    // path is built from folder.
    TempFolder folder;
    std::string path = folder.file("list.json");
    std::string good = R"({"version": 1})";
};

TEST_F(SafeSave, ReplacesTheFileAndKeepsThePreviousAsBackup) {
    writeFile(path, good);
    DataRef data(tavlo_data_create());
    tavlo_data_set_int(data.data, "version", 2);
    ASSERT_TRUE(tavlo_data_save_json_safe(data.data, path.c_str(), "tmp", "bak"));

    DataRef saved(tavlo_data_create_from_json_file(path.c_str()));
    EXPECT_EQ(tavlo_data_get_int(saved.data, "version"), 2);
    // Compared as raw text, so the backup has to be the earlier file unchanged and not the same
    // data written anew.
    EXPECT_EQ(readFile(path + ".bak"), good);
    EXPECT_FALSE(exists(path + ".tmp"));
}

TEST_F(SafeSave, StaleTemporaryFromAnInterruptedSaveIsIgnored) {
    writeFile(path, good);
    writeFile(path + ".tmp", R"({"version": 3, "half": )"); // crash before the rename
    // No backup exists here, so version 1 can only come from the main file; a 3 would mean that
    // the temporary had been read.
    DataRef data(tavlo_data_create_from_json_file_safe(path.c_str(), "bak"));
    ASSERT_NE(data.data, nullptr);
    EXPECT_EQ(tavlo_data_get_int(data.data, "version"), 1);
}

TEST_F(SafeSave, CorruptOrMissingFileFallsBackToTheBackup) {
    writeFile(path + ".bak", good);
    // Three states of the main file in turn: empty, cut off, and deleted, for which null stands.
    // The backup is written once before the loop, so reading it must leave it in place for the
    // next round.
    for (const char* mainFile :
         std::initializer_list<const char*>{"", "{\"version\": 5", nullptr}) {
        if (mainFile)
            writeFile(path, mainFile);
        else
            unlink(path.c_str());
        DataRef data(tavlo_data_create_from_json_file_safe(path.c_str(), "bak"));
        ASSERT_NE(data.data, nullptr);
        EXPECT_EQ(tavlo_data_get_int(data.data, "version"), 1);
    }
}

TEST_F(SafeSave, UnreadableFileIsLoggedByNameAndItsBackupUsed) {
    // Well-formed JSON that is nested too deeply, so the parser gives up on the depth and not on a
    // syntax error.
    writeFile(path, "{\"plugins\": " + nested(1001, "[", ']') + "}");
    {
        // The capture ends with this block, so it sees the messages of the first load only.
        LogCapture log;
        EXPECT_EQ(tavlo_data_create_from_json_file(path.c_str()), nullptr);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, TAVLO_LOG_WARNING);
        EXPECT_NE(log.lines()[0].text.find("'" + path + "'"), std::string::npos)
            << log.lines()[0].text;
        EXPECT_TRUE(log.contains("stackLimit")) << "the parser's reason";
    }
    // Written only now: the plain load above returns null, and the safe load below finds the
    // backup.
    writeFile(path + ".bak", good);
    DataRef data(tavlo_data_create_from_json_file_safe(path.c_str(), "bak"));
    ASSERT_NE(data.data, nullptr);
    EXPECT_EQ(tavlo_data_get_int(data.data, "version"), 1);
}

// A file that is not there, as on a first start, is no fault: null comes back without a word in
// the log, in contrast to the unreadable file above.
TEST_F(SafeSave, MissingFileIsNotLogged) {
    LogCapture log;
    EXPECT_EQ(tavlo_data_create_from_json_file_safe(path.c_str(), "bak"), nullptr);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SafeSave, NeitherFileNorBackupGivesNull) {
    // The main file exists but does not parse and there is no backup, so nothing is left to fall
    // back on.
    writeFile(path, "not json");
    EXPECT_EQ(tavlo_data_create_from_json_file_safe(path.c_str(), "bak"), nullptr);
}

TEST_F(SafeSave, UnwritableFolderReportsFailure) {
    DataRef data(tavlo_data_create());
    // The save does not create the folders on the way; it reports failure through its result.
    std::string missing = folder.file("no/such/folder/list.json");
    EXPECT_FALSE(tavlo_data_save_json_safe(data.data, missing.c_str(), "tmp", "bak"));
}

} // namespace

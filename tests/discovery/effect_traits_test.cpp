// The probe's keys of a list entry: written and read back, absent in an older list, malformed
// or unknown values passed over, and one entry per class of a bundle.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "discovery/plugin_list_file.h"
#include "discovery/plugin_list_json.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Takes plugin lists through a file and through text in memory, and checks which entries and
// traits survive. Entries are the same class when both path and id agree; parsing text keeps
// repeats, while reading a list file or calling dropDuplicateEntries removes them. The last groups
// of tests leave the file out and check the layout text conversion, the choice runsAt makes for a
// channel count, and the class cap. probedEntry gives its numeric traits differing values, so that
// a lost or swapped key shows when whole entries are compared.
VST3PluginInfo probedEntry(const std::string& path, const std::string& id) {
    VST3PluginInfo info;
    info.name = "Comp";
    info.id = id;
    info.path = path;
    info.pluginName = "Comp";
    info.isFX = true;
    EffectTraits& traits = info.traits;
    traits.probed = true;
    traits.vendor = "Vendor";
    traits.subCategories = "Fx|Dynamics";
    traits.layouts = {{1, 1, 1}, {2, 2, 2}, {6, 6, 6}};
    traits.sidechainChannels = 1;
    traits.latencySamples = 480;
    traits.fixedBlockFrames = 1024;
    traits.hasEditor = true;
    traits.parameterCount = 13;
    traits.programCount = 4;
    return info;
}

} // namespace

TEST(EffectTraitsFile, ProbedEntriesRoundTripAndDuplicatesAreWrittenOnce) {
    TempDir dir;
    fs::create_directories(dir / "Comp.vst3");
    const std::string path = dir / "Comp.vst3";
    const std::string listPath = dir / "list.json";
    PluginListContents contents;
    // Same path as the other two but another id, so it is a class of its own and must survive. Its
    // traits are reset to hold only the probed flag and the error, which checks that a failed
    // probe is stored as well.
    VST3PluginInfo failed = probedEntry(path, "BB");
    failed.traits = {};
    failed.traits.probed = true;
    failed.traits.probeError = "cannot be set up";
    contents.entries = {probedEntry(path, "AA"), probedEntry(path, "AA"), failed};
    contents.stamps[path] = BundleStamp{5, 7};
    ASSERT_TRUE(writePluginListContents(listPath, contents));

    Json::Value root;
    std::ifstream(listPath) >> root;
    ASSERT_EQ(root["plugins"].size(), 2u) << "the repeated class is written once";
    EXPECT_EQ(root["plugins"][0]["layouts"].asString(), "1:1/1 2:2/2 6:6/6");
    // The probe version is stored once per bundle, beside its stamp, and not in each plugin entry.
    EXPECT_EQ(root["bundles"][0]["probe"].asInt(), kEffectProbeVersion);

    const auto read = readPluginListContents(listPath);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->entries.size(), 2u);
    EXPECT_EQ(read->entries[0], probedEntry(path, "AA"));
    EXPECT_EQ(read->entries[1], failed);
    EXPECT_EQ(read->stamps.at(path), (BundleStamp{5, 7}));
}

// An older list has none of the keys: its entries read as not probed, and its stamps as not
// the current probe's, so that the next scan probes its bundles.
TEST(EffectTraitsFile, OlderListReadsAsNotProbed) {
    const auto contents = parsePluginListText(R"json({"version": 1, "plugins": [
        {"name": "A", "id": "AA", "path": "/b/A.vst3", "pluginName": "A", "isFX": true,
         "discardable": false}],
        "bundles": [{"path": "/b/A.vst3", "mtime": 5, "size": 7}]})json");
    ASSERT_TRUE(contents);
    ASSERT_EQ(contents->entries.size(), 1u);
    EXPECT_FALSE(contents->entries[0].traits.probed);
    EXPECT_EQ(contents->entries[0].traits, EffectTraits{});
    // The numbers 5 and 7 do match the text. The stamps differ because the bundle has no "probe"
    // key, whereas the round trip above, which wrote that key, reads back a stamp equal to
    // BundleStamp{5, 7}.
    EXPECT_NE(contents->stamps.at("/b/A.vst3"), (BundleStamp{5, 7}));
}

TEST(EffectTraitsFile, ValuesOfAnotherTypeOrOutOfRangeReadAsUnknown) {
    // Each bad value spoils only its own key: a negative latency, a number given as a string, a
    // count beyond 32 bits, a fraction, a number for a flag and a number for the layouts text all
    // leave the default. The entry itself stays, "probed" is still honoured, and the unknown
    // nested key does no harm.
    const auto contents = parsePluginListText(R"json({"plugins": [
        {"path": "/b/A.vst3", "id": "AA", "probed": true, "latency": -3, "params": "12",
         "programs": 99999999999, "sidechain": 1.5, "editor": 1, "layouts": 7,
         "future": {"nested": [1, 2]}},
        {"path": "/b/A.vst3", "id": "AA", "name": "repeated"}]})json");
    ASSERT_TRUE(contents);
    ASSERT_EQ(contents->entries.size(), 2u) << "the parser keeps what it reads";
    const EffectTraits& traits = contents->entries[0].traits;
    EXPECT_TRUE(traits.probed);
    EXPECT_EQ(traits.latencySamples, 0);
    EXPECT_EQ(traits.parameterCount, 0);
    EXPECT_EQ(traits.programCount, 0);
    EXPECT_EQ(traits.sidechainChannels, 0);
    EXPECT_FALSE(traits.hasEditor);
    EXPECT_TRUE(traits.layouts.empty());

    std::vector<VST3PluginInfo> entries = contents->entries;
    dropDuplicateEntries(entries);
    ASSERT_EQ(entries.size(), 1u) << "the list file reader drops the repeat";
    // Only the second entry has a name, so an empty one can come only from the first.
    EXPECT_TRUE(entries[0].name.empty()) << "the first of the two is kept";
}

TEST(EffectTraitsFile, ReaderDropsRepeatedClassesOfABundle) {
    TempDir dir;
    fs::create_directories(dir / "A.vst3");
    fs::create_directories(dir / "B.vst3");
    const std::string a = dir / "A.vst3", b = dir / "B.vst3";
    std::string text = R"({"plugins": [)";
    // These 50 copies share path and id and must shrink to one; "AB" differs by id and the entry
    // in B.vst3 by path, so 52 entries become 3, in order of first appearance.
    for (int copy = 0; copy < 50; ++copy)
        text += R"({"name": "A", "id": "AA", "path": ")" + a + R"("},)";
    text += R"({"name": "A2", "id": "AB", "path": ")" + a + R"("},)";
    text += R"({"name": "B", "id": "AA", "path": ")" + b + R"("}]})";
    const std::string listPath = dir / "list.json";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the reader opens the file.
    std::ofstream(listPath) << text;
    const auto entries = readPluginList(listPath);
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const VST3PluginInfo& info : *entries)
        names.push_back(info.name);
    // The same id in another bundle is another class.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "A2", "B"}));
}

TEST(LayoutsText, MalformedItemsArePassedOver) {
    struct Case {
        const char* text;
        std::vector<AcceptedLayout> expected;
    };
    // The result is ordered by the first number, not by the input: "2:2/2 1:1/1" gives 1 before 2.
    // When that number repeats, the first item wins, so "2:2/2 2:1/1" keeps only {2, 2, 2}. In the
    // long case a zero, a missing part, trailing characters and 999 each cost just their own item,
    // and reading goes on to 6:6/6.
    for (const Case& c : {
             Case{"", {}},
             Case{"2:2/2 1:1/1", {{1, 1, 1}, {2, 2, 2}}},
             Case{"2:2/2 2:1/1", {{2, 2, 2}}},
             Case{"0:1/1 x 2:2 3:3/ 4:4/4x 5:999/1 6:6/6", {{6, 6, 6}}},
             Case{"  8:8/8  ", {{8, 8, 8}}},
         }) {
        EXPECT_EQ(layoutsFromText(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(layoutsText({{1, 1, 1}, {2, 2, 2}}), "1:1/1 2:2/2");
}

TEST(EffectTraits, HowTheFilterRunsTheEffect) {
    EffectTraits stereo;
    stereo.probed = true;
    stereo.layouts = {{2, 2, 2}};
    EffectTraits mono = stereo;
    mono.layouts = {{1, 1, 1}};
    EffectTraits broken = stereo;
    // The 2-channel layout copied from stereo stays in place, so the Unknown expected below comes
    // from the error alone.
    broken.probeError = "cannot be set up";
    EXPECT_EQ(stereo.runsAt(2), EffectTraits::Runs::Directly);
    EXPECT_EQ(stereo.runsAt(1), EffectTraits::Runs::Refused);
    // Six channels are not in the list, but a one-channel layout is, so the answer is LinkedMono
    // and not Refused. The stereo effect has no such way out at one channel.
    EXPECT_EQ(mono.runsAt(6), EffectTraits::Runs::LinkedMono);
    EXPECT_EQ(mono.runsAt(1), EffectTraits::Runs::Directly);
    EXPECT_EQ(broken.runsAt(2), EffectTraits::Runs::Unknown);
    EXPECT_EQ(EffectTraits{}.runsAt(2), EffectTraits::Runs::Unknown);
}

// The class cap holds for the list file too: a bundle that claims more classes than any
// bundle has keeps only the first ones; other bundles are not affected.
TEST(EffectTraitsFile, EntriesOfABundlePastTheClassCapAreDropped) {
    std::vector<VST3PluginInfo> entries;
    // Every id is different, so none of these entries is a duplicate and the 10 extra ones can
    // only fall to the cap.
    for (unsigned index = 0; index < kMaxClassesPerBundle + 10; ++index) {
        VST3PluginInfo info;
        info.path = "/b/Many.vst3";
        info.id = std::to_string(index);
        entries.push_back(std::move(info));
    }
    VST3PluginInfo other;
    other.path = "/b/Other.vst3";
    // This id also occurs in the full bundle, and the entry comes after the cap was reached. It
    // must still be kept, since both the count and the duplicate check go by path.
    other.id = "0";
    entries.push_back(other);
    dropDuplicateEntries(entries);
    ASSERT_EQ(entries.size(), size_t(kMaxClassesPerBundle) + 1);
    EXPECT_EQ(entries[kMaxClassesPerBundle - 1].id, std::to_string(kMaxClassesPerBundle - 1));
    EXPECT_EQ(entries.back().path, "/b/Other.vst3");
}

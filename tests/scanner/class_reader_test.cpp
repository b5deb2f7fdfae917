// The bundle class reader in process: the id text, the effect rule, and which way a bundle's
// classes are read.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "scanner/class_reader.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Two digits stand for one byte, high half first, so 0x01 keeps its leading zero and becomes "01".
TEST(ClassIdToHex, UpperCaseDigitsFirstByteFirst) {
    std::array<unsigned char, 16> id{};
    id[0] = 0x01;
    id[1] = 0xAB;
    id[15] = 0xFF;
    // Bytes 0 and 1 give "01AB", the 13 zero bytes after them 26 zeros, and byte 15 "FF": 4 + 26 +
    // 2 = 32 characters. The compiler joins the two literals, and the last of those zeros stands
    // in the second.
    EXPECT_EQ(classIdToHex(id), "01AB0000000000000000000000000"
                                "0FF");
    // An id of 16 zero bytes still has full length; zeros are not trimmed.
    EXPECT_EQ(classIdToHex({}).size(), 32u);
}

// The text in what also becomes the test's name suffix, so it must be unique in the list and hold
// only letters, digits and underscores.
struct EffectCase {
    const char* what;
    std::vector<std::string> subCategories;
    bool isFX;
};

// Test names stay readable in ctest.
void PrintTo(const EffectCase& param, std::ostream* os) {
    *os << param.what;
}

class EffectRule : public testing::TestWithParam<EffectCase> {};

TEST_P(EffectRule, InstrumentAnywhereMakesAnInstrument) {
    // The cases fix a case-sensitive substring search: "SynthInstrumentBank" makes an instrument,
    // "instrument" does not, and an empty list counts as an effect.
    EXPECT_EQ(isEffectClass(GetParam().subCategories), GetParam().isFX);
}

INSTANTIATE_TEST_SUITE_P(
    SubCategories, EffectRule,
    testing::Values(EffectCase{"fx_instrument", {"Fx", "Instrument"}, false},
                    EffectCase{"fx_reverb", {"Fx", "Reverb"}, true}, EffectCase{"none", {}, true},
                    EffectCase{"lower_case", {"instrument"}, true},
                    EffectCase{"inside_text", {"Fx", "Instrument|Synth"}, false},
                    EffectCase{"as_part", {"SynthInstrumentBank"}, false}),
    [](const testing::TestParamInfo<EffectCase>& paramInfo) { return paramInfo.param.what; });

// GoogleTest builds a new fixture object for each test, so the scanner's results and the load log
// start afresh.
class ClassReader : public testing::Test {
  protected:
    static std::string bundle(const std::string& label) {
        return std::string(ORVANE_SCANNER_BUNDLES) + "/" + label + ".vst3";
    }
    // Fixture bundles run inside this process and log their label to the file named here, so the
    // variable must be set before a test loads one.
    void SetUp() override { setenv("ORVANE_FIXTURE_LOAD_LOG", (dir / "loads.txt").c_str(), 1); }
    // The environment belongs to the whole process; left set, it would point later tests at this
    // test's log.
    void TearDown() override { unsetenv("ORVANE_FIXTURE_LOAD_LOG"); }
    std::string loads() const { return readFile(dir / "loads.txt"); }

    TempDir dir;
    VST3Scanner scanner;
};

TEST_F(ClassReader, ModuleInfoListsTheAudioClassWithoutLoading) {
    const ModuleInfoResult read = readModuleInfoClasses(scanner, bundle("InfoOnly"));
    EXPECT_EQ(read.outcome, ModuleInfoOutcome::Read);
    EXPECT_EQ(read.appended, 1u);
    ASSERT_EQ(scanner.result.size(), 1u);
    const VST3PluginInfo& info = scanner.result[0];
    EXPECT_EQ(info.name, "Info Delay");
    EXPECT_EQ(info.id, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(info.path, bundle("InfoOnly"));
    // pluginName follows the bundle's file name without its extension, while name above comes from
    // the class.
    EXPECT_EQ(info.pluginName, "InfoOnly");
    EXPECT_TRUE(info.isFX);
    EXPECT_FALSE(info.discardable);
    // An empty log shows that the bundle's code never ran.
    EXPECT_EQ(loads(), "");
}

// appended is what one call adds; it can be compared with the whole result size only because the
// scanner starts empty.
struct InfoOutcomeCase {
    const char* label;
    ModuleInfoOutcome outcome;
    size_t appended;
};

// Test names stay readable in ctest.
void PrintTo(const InfoOutcomeCase& param, std::ostream* os) {
    *os << param.label;
}

// ClassReader already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ModuleInfoOutcomes : public ClassReader,
                           public testing::WithParamInterface<InfoOutcomeCase> {};

TEST_P(ModuleInfoOutcomes, DecideWhetherTheBundleIsLoaded) {
    const ModuleInfoResult read = readModuleInfoClasses(scanner, bundle(GetParam().label));
    EXPECT_EQ(read.outcome, GetParam().outcome);
    EXPECT_EQ(read.appended, GetParam().appended);
    EXPECT_EQ(scanner.result.size(), GetParam().appended);
}

// Read with 0 entries differs from Unusable: ControllerOnly has valid module information that
// names no audio class.
INSTANTIATE_TEST_SUITE_P(
    Bundles, ModuleInfoOutcomes,
    testing::Values(InfoOutcomeCase{"BadJson", ModuleInfoOutcome::Unusable, 0},
                    InfoOutcomeCase{"InfoDir", ModuleInfoOutcome::Unusable, 0},
                    InfoOutcomeCase{"Discardable", ModuleInfoOutcome::Unusable, 0}, // no file
                    InfoOutcomeCase{"InfoDiscardable", ModuleInfoOutcome::Discardable, 0},
                    InfoOutcomeCase{"ControllerOnly", ModuleInfoOutcome::Read, 0},
                    InfoOutcomeCase{"LowerCid", ModuleInfoOutcome::Read, 1}),
    [](const testing::TestParamInfo<InfoOutcomeCase>& paramInfo) { return paramInfo.param.label; });

// The file is handed to the reader byte for byte: a byte-order mark before the text or a NUL
// after it is not the format, so the bundle is loaded instead.
TEST_F(ClassReader, ModuleInfoWithAByteOrderMarkOrANulIsUnusable) {
    const std::string info = readFile(ORVANE_MODULEINFO_FIXTURES "/one_audio_class.json");
    // With an empty text the cases below would be unusable for the wrong reason.
    ASSERT_FALSE(info.empty());
    writeFile(dir / "Plain.vst3/Contents/Resources/moduleinfo.json", info);
    // The control case: the same text in the same folder layout is accepted, so the refusals below
    // come from the added bytes alone.
    EXPECT_EQ(readModuleInfoClasses(scanner, dir / "Plain.vst3").outcome, ModuleInfoOutcome::Read);
    // The NUL is built with a count because appending the literal "\0" would add nothing: it reads
    // as an empty C string.
    for (const auto& [name, text] :
         {std::pair<std::string, std::string>{"Bom", "\xEF\xBB\xBF" + info},
          std::pair<std::string, std::string>{"Nul", info + std::string(1, '\0')}}) {
        writeFile(dir / (name + ".vst3/Contents/Resources/moduleinfo.json"), text);
        EXPECT_EQ(readModuleInfoClasses(scanner, dir / (name + ".vst3")).outcome,
                  ModuleInfoOutcome::Unusable)
            << name;
    }
    EXPECT_EQ(scanner.result.size(), 1u) << "only the plain file gave an entry";
}

TEST_F(ClassReader, PathThatIsNotADirectoryIsUnusable) {
    writeFile(dir / "File.vst3", "x");
    EXPECT_EQ(readModuleInfoClasses(scanner, dir / "File.vst3").outcome,
              ModuleInfoOutcome::Unusable);
    EXPECT_FALSE(loadModuleClasses(scanner, dir / "File.vst3"));
    EXPECT_FALSE(loadModuleClasses(scanner, dir / "Missing.vst3"));
}

TEST_F(ClassReader, LoadingListsAudioClassesWithTheirIds) {
    EXPECT_TRUE(loadModuleClasses(scanner, bundle("TwoClasses")));
    ASSERT_EQ(scanner.result.size(), 2u); // the controller class is skipped
    EXPECT_EQ(scanner.result[0].name, "Two Effect");
    EXPECT_EQ(scanner.result[0].id, "01AB0900102030405060708090A0B0C0");
    EXPECT_EQ(scanner.result[1].id, "01AB0901102030405060708090A0B0C0");
    EXPECT_EQ(scanner.result[1].pluginName, "TwoClasses");
    // One line for two entries: the binary was loaded once for both classes.
    EXPECT_EQ(loads(), "TwoClasses\n");
}

TEST_F(ClassReader, DiscardableFactoryMarksEveryEntry) {
    // This bundle has no module information file, so the flag can only come from the loaded
    // factory.
    EXPECT_TRUE(loadModuleClasses(scanner, bundle("Discardable")));
    ASSERT_EQ(scanner.result.size(), 1u);
    EXPECT_TRUE(scanner.result[0].discardable);
}

TEST_F(ClassReader, NoAudioClassGivesNoEntry) {
    // False here goes with a bundle that adds no entry.
    EXPECT_FALSE(scanBundle(scanner, bundle("NoAudio")));
    EXPECT_TRUE(scanner.result.empty());
}

TEST_F(ClassReader, ScanBundleLoadsAtMostOnce) {
    // Discardable module information: the loaded factory (not discardable) decides.
    EXPECT_TRUE(scanBundle(scanner, bundle("InfoDiscardable")));
    ASSERT_EQ(scanner.result.size(), 1u);
    EXPECT_EQ(scanner.result[0].name, "InfoDiscardable Effect");
    EXPECT_FALSE(scanner.result[0].discardable);
    // Module information with only a controller: the factory's audio class is listed.
    EXPECT_TRUE(scanBundle(scanner, bundle("ControllerOnly")));
    // Results of successive scans gather in one scanner, so the second bundle's entry is the last.
    EXPECT_EQ(scanner.result.back().name, "ControllerOnly Effect");
    // One line per bundle: trying the module information first does not load the code, and the
    // fallback loads it once.
    EXPECT_EQ(loads(), "InfoDiscardable\nControllerOnly\n");
}

} // namespace

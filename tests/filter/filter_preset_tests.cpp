// The sheet's "Load preset…" and "Save preset…" buttons, with the file dialog replaced by a
// chosen path: a preset saved from one filter loads into another (every linked mono instance
// included), a preset of another effect is refused.
#include <gtest/gtest.h>

#include <fstream>

#include "filter/preset_chooser.h"
#include "filter_harness.h"
#include "hosting/vst3_plugin.h"
#include "tavlo/presets/preset_file.h"
#include "temp_dir.h"

using namespace filtertest;
using orvane::fixtures::StatsHandle;

namespace {

// The chooser is a plain function without a context argument, so the path it answers with and the
// folder it was given pass through these globals.
std::string chosenPath;
std::string startedIn;
// The flag is ignored: load and save clicks both get chosenPath, and an empty one stands for a
// cancelled dialog.
std::string chooseTheTestPath(bool, const std::string& folder) {
    startedIn = folder;
    return chosenPath;
}

// Points HOME at a temporary directory and installs the test chooser for each test, so that preset
// folders are created there and no dialog opens.
class FilterPresets : public testing::Test {
  protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        previousHome = home ? home : "";
        setenv("HOME", dir.path().c_str(), 1);
        setPresetFileChooser(chooseTheTestPath);
    }
    void TearDown() override {
        setPresetFileChooser(nullptr);
        setenv("HOME", previousHome.c_str(), 1);
    }
    // As a member it exists before SetUp and until after TearDown, so HOME never names a directory
    // object that is already gone.
    TempDir dir;
    std::string previousHome;
};

tavlo_data_t* settingsFor(const char* name, const char* state = "") {
    return makeSettings({{"vst3_plugin", fixtureId(name)},
                         {"vst3_path", fixtureBundle(name)},
                         {"vst3_state", state}});
}

} // namespace

TEST_F(FilterPresets, SavedPresetLoadsIntoAnotherFilterAndEveryLinkedInstance) {
    chosenPath = dir / "half.vstpreset";
    {
        // The source filter is gone before the target is created, so the target can get the 0.5
        // only from the file.
        Filter source(settingsFor("Gain", "0000003f"));
        EXPECT_TRUE(savePresetClicked(nullptr, nullptr, source.record));
        EXPECT_EQ(startedIn, dir / ".vst3/presets/Orvane Fixtures/Gain")
            << "the user's preset folder of the effect";
        // The chosen file lies outside this folder; the click itself has created it as the
        // dialog's starting place.
        EXPECT_TRUE(std::filesystem::is_directory(startedIn));
    }
    PresetContents written;
    std::string error;
    ASSERT_TRUE(readPresetFile(chosenPath, written, error)) << error;
    EXPECT_EQ(written.classId, fixtureId("Gain"));
    // The preset holds the raw bytes of the state text "0000003f", the little-endian float 0.5.
    EXPECT_EQ(written.componentState, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x3f}));

    StatsHandle gain(orvane::fixtures::sharedObjectPath(fixtureDir(), "Gain"));
    Filter target(settingsFor("Gain"));
    // The target starts at its default, which makes the 0.5 after the click a real change.
    EXPECT_EQ(gain->gain, 1.0);
    EXPECT_TRUE(loadPresetClicked(nullptr, nullptr, target.record));
    EXPECT_EQ(gain->gain, 0.5);

    // The same state for the mono fixture: both linked instances take it.
    PresetContents mono = written;
    // Only the class id is changed; the state bytes stay valid for the mono fixture, whose gain
    // has the same form.
    mono.classId = fixtureId("MonoOnly");
    chosenPath = dir / "mono.vstpreset";
    ASSERT_TRUE(writePresetFile(chosenPath, mono, error)) << error;
    StatsHandle monoStats(orvane::fixtures::sharedObjectPath(fixtureDir(), "MonoOnly"));
    Filter linked(settingsFor("MonoOnly"));
    // The filter has the default stereo layout, so it runs two instances, and one click must set
    // the state twice, once in each.
    const int64_t before = monoStats->componentSetStateCalls;
    EXPECT_TRUE(loadPresetClicked(nullptr, nullptr, linked.record));
    EXPECT_EQ(monoStats->componentSetStateCalls - before, 2);
}

TEST_F(FilterPresets, PresetOfAnotherEffectOrNoFileIsRefused) {
    LogCapture log;
    Filter filter(settingsFor("Gain"));
    // The state bytes are the ones Gain accepts further down, so the class id alone is the ground
    // for refusing this preset.
    PresetContents other{fixtureId("NoParameters"), {0, 0, 0, 0x3f}, {}};
    chosenPath = dir / "other.vstpreset";
    std::string error;
    ASSERT_TRUE(writePresetFile(chosenPath, other, error)) << error;
    StatsHandle gain(orvane::fixtures::sharedObjectPath(fixtureDir(), "Gain"));
    // One sheet is kept through the next clicks, because each click adds or removes the error line
    // in the sheet it is given.
    tavlo_properties_t* sheet = vst3GetProperties(filter.record);
    // The return value asks for the sheet to be redrawn; it does not tell whether the preset was
    // loaded.
    EXPECT_TRUE(loadPresetClicked(sheet, nullptr, filter.record)) << "the sheet shows why";
    EXPECT_EQ(gain->componentSetStateCalls, 0) << "the effect's state is left as it was";
    EXPECT_EQ(log.countContaining("Preset not loaded"), 1);
    tavlo_property_t* line = tavlo_properties_get(sheet, "vst3_preset_problem");
    ASSERT_NE(line, nullptr) << "an error line in the sheet";
    EXPECT_EQ(tavlo_property_text_info_type(line), TAVLO_TEXT_INFO_ERROR);
    // No scan ran in this test: the preset's effect is known by its class id only.
    EXPECT_TRUE(log.contains("is for another effect (class " + fixtureId("NoParameters") +
                             "), not Gain (class " + fixtureId("Gain") + ")"));

    // A file that is no preset says so; a good one clears the line again.
    std::ofstream(dir / "junk.vstpreset") << "not a preset";
    chosenPath = dir / "junk.vstpreset";
    EXPECT_TRUE(loadPresetClicked(sheet, nullptr, filter.record));
    EXPECT_NE(tavlo_properties_get(sheet, "vst3_preset_problem"), nullptr);
    chosenPath = dir / "gain.vstpreset";
    PresetContents own{fixtureId("Gain"), {0, 0, 0, 0x3f}, {}};
    ASSERT_TRUE(writePresetFile(chosenPath, own, error)) << error;
    EXPECT_TRUE(loadPresetClicked(sheet, nullptr, filter.record));
    EXPECT_EQ(tavlo_properties_get(sheet, "vst3_preset_problem"), nullptr);
    // Counted over all three clicks: only the matching preset reached the effect, neither the
    // foreign nor the unreadable one.
    EXPECT_EQ(gain->componentSetStateCalls, 1);
    tavlo_properties_destroy(sheet);
    // The same refused preset as before, now without a sheet: there is no error line to show, so
    // no redraw is asked for.
    chosenPath = dir / "other.vstpreset";
    EXPECT_FALSE(loadPresetClicked(nullptr, nullptr, filter.record)) << "no sheet to redraw";

    chosenPath = ""; // the dialog was cancelled
    EXPECT_FALSE(loadPresetClicked(nullptr, nullptr, filter.record));
    EXPECT_FALSE(savePresetClicked(nullptr, nullptr, filter.record));
    Filter empty(makeSettings({}));
    EXPECT_FALSE(loadPresetClicked(nullptr, nullptr, empty.record)) << "no effect loaded";
}

// Standard VST3 preset files: a file laid out by hand reads back, what we write is exactly
// that layout, a round trip through a file keeps both states, broken files are refused, and
// presets are found in the preset folders by class id.
#include "tavlo/presets/preset_file.h"
#include "temp_dir.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

const std::string kClassId = "4F52564600112233445566778899AABB";

void appendInt32(std::string& bytes, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes += char((uint32_t(value) >> (8 * i)) & 0xFF);
}
void appendInt64(std::string& bytes, int64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes += char((uint64_t(value) >> (8 * i)) & 0xFF);
}

// The layout of the format, written out by hand: header ("VST3", version 1, the class id as 32
// ASCII digits, the chunk list's offset), the component chunk (gain 0.5 as a float), the
// controller chunk ("FXC1"), the chunk list ("List", 2 entries of id, offset, size).
std::string handWrittenPreset() {
    std::string bytes = "VST3";
    appendInt32(bytes, 1);
    bytes += kClassId;
    appendInt64(bytes, 48 + 4 + 4);
    bytes += std::string("\x00\x00\x00\x3f", 4);
    bytes += "FXC1";
    bytes += "List";
    appendInt32(bytes, 2);
    bytes += "Comp";
    appendInt64(bytes, 48);
    appendInt64(bytes, 4);
    bytes += "Cont";
    appendInt64(bytes, 52);
    appendInt64(bytes, 4);
    return bytes;
}

bool parse(const std::string& bytes, PresetContents& preset, std::string& error) {
    return parsePreset(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), preset, error);
}

TEST(PresetFile, HandWrittenLayoutReadsBack) {
    PresetContents preset;
    std::string error;
    ASSERT_TRUE(parse(handWrittenPreset(), preset, error)) << error;
    EXPECT_EQ(preset.classId, kClassId);
    EXPECT_EQ(preset.componentState, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x3f}));
    EXPECT_EQ(preset.controllerState, (std::vector<uint8_t>{'F', 'X', 'C', '1'}));
}

TEST(PresetFile, WrittenFileIsTheStandardLayoutAndRoundTrips) {
    TempDir dir;
    PresetContents preset{kClassId, {0x00, 0x00, 0x00, 0x3f}, {'F', 'X', 'C', '1'}};
    std::string error;
    ASSERT_TRUE(writePresetFile(dir / "a.vstpreset", preset, error)) << error;
    EXPECT_EQ(readFile(dir / "a.vstpreset"), handWrittenPreset());

    PresetContents back;
    ASSERT_TRUE(readPresetFile(dir / "a.vstpreset", back, error)) << error;
    EXPECT_EQ(back.classId, preset.classId);
    EXPECT_EQ(back.componentState, preset.componentState);
    EXPECT_EQ(back.controllerState, preset.controllerState);

    // Without a controller state there is no controller chunk.
    preset.controllerState.clear();
    ASSERT_TRUE(writePresetFile(dir / "b.vstpreset", preset, error)) << error;
    ASSERT_TRUE(readPresetFile(dir / "b.vstpreset", back, error)) << error;
    EXPECT_TRUE(back.controllerState.empty());
    EXPECT_EQ(readFile(dir / "b.vstpreset").find("Cont"), std::string::npos);
}

// A preset saved over an older one that cannot be written completely (a full disk, here a
// file size limit) leaves the older one as it was and no temporary file; one saved through a
// link replaces the file the link names.
TEST(PresetFile, AFailedSaveKeepsThePresetThatWasThere) {
    TempDir dir;
    const std::string older = "older preset";
    std::ofstream(dir / "a.vstpreset") << older;
    PresetContents large{kClassId, std::vector<uint8_t>(256 * 1024, 0x5a), {}};
    std::string error;
    {
        struct rlimit previous {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = previous;
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = writePresetFile(dir / "a.vstpreset", large, error);
        setrlimit(RLIMIT_FSIZE, &previous);
        signal(SIGXFSZ, previousHandler);
        EXPECT_FALSE(written);
    }
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
    EXPECT_EQ(readFile(dir / "a.vstpreset"), older);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.vstpreset"});

    std::filesystem::create_symlink("a.vstpreset", dir / "link.vstpreset");
    PresetContents small{kClassId, {1, 2, 3, 4}, {}};
    ASSERT_TRUE(writePresetFile(dir / "link.vstpreset", small, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.vstpreset"));
    PresetContents back;
    ASSERT_TRUE(readPresetFile(dir / "a.vstpreset", back, error)) << error;
    EXPECT_EQ(back.componentState, small.componentState);
}

TEST(PresetFile, BrokenFilesAreRefused) {
    const std::string good = handWrittenPreset();
    std::string outside = good; // the component chunk's size reaches past the end
    outside.replace(good.size() - 28 + 12, 8, std::string("\xff\x00\x00\x00\x00\x00\x00\x00", 8));
    std::string negative = good; // the component chunk's offset is negative
    negative.replace(good.size() - 28 + 4, 8, std::string("\xf0\xff\xff\xff\xff\xff\xff\xff", 8));
    std::string noComponent = good; // only a controller chunk
    noComponent.replace(good.size() - 28, 4, "Cont");
    std::string farList = good; // the chunk list's offset lies far beyond the file (fuzzing)
    farList.replace(40, 8, std::string("\x38\x00\x00\x00\x00\x00\x00\x3f", 8));
    std::string badList = good;
    badList.replace(56, 4, "Lost");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 48)},
        {"wrong magic", "VST2" + good.substr(4)},
        {"truncated list", good.substr(0, good.size() - 10)},
        {"chunk outside the file", outside},
        {"negative chunk offset", negative},
        {"no component chunk", noComponent},
        {"no chunk list", badList},
        {"chunk list beyond the file", farList},
    };
    for (const auto& c : cases) {
        PresetContents preset;
        std::string error;
        EXPECT_FALSE(parse(c.bytes, preset, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    PresetContents preset;
    std::string error;
    EXPECT_FALSE(readPresetFile("/nonexistent/x.vstpreset", preset, error));
}

TEST(PresetFile, FoundInThePresetFoldersByClassId) {
    TempDir home;
    const char* previous = std::getenv("HOME");
    const std::string saved = previous ? previous : "";
    setenv("HOME", home.path().c_str(), 1);
    const std::string folder = userPresetFolder("Orvane Fixtures", "Gain");
    EXPECT_EQ(folder, home / ".vst3/presets/Orvane Fixtures/Gain");
    std::filesystem::create_directories(folder);
    std::string error;
    PresetContents mine{kClassId, {1, 2, 3, 4}, {}};
    PresetContents other{"4F525646FFFFFFFFFFFFFFFFFFFFFFFF", {1}, {}};
    ASSERT_TRUE(writePresetFile(folder + "/B.vstpreset", mine, error)) << error;
    ASSERT_TRUE(writePresetFile(folder + "/A.vstpreset", mine, error)) << error;
    ASSERT_TRUE(writePresetFile(folder + "/Other.vstpreset", other, error)) << error;
    writeFile(folder + "/notes.txt", "not a preset");

    const std::vector<std::string> expected = {folder + "/A.vstpreset", folder + "/B.vstpreset"};
    EXPECT_EQ(findPresets("Orvane Fixtures", "Gain", kClassId), expected);
    EXPECT_EQ(findPresets("", "Gain", kClassId), expected) << "any vendor folder";
    EXPECT_TRUE(findPresets("Orvane Fixtures", "Other", kClassId).empty());
    EXPECT_EQ(presetFolders("V", "N").at(1), "/usr/share/vst3/presets/V/N");
    setenv("HOME", saved.c_str(), 1);
}

} // namespace

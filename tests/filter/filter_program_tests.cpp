// The sheet's program list: shown for an effect with programs of its own (ZamCompX2: Zero,
// PoppySnare, VocalLeveller), hidden for one without; a pick edits the program parameter, is
// consumed from the settings and reaches the saved state.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

#include "bundle_class_id.h"
#include "filter_harness.h"
#include "hosting/vst3_plugin.h"

using namespace filtertest;

namespace {

constexpr const char* kZamCompX2 = "/usr/lib/vst3/ZamCompX2.vst3";

std::vector<std::string> listNames(tavlo_property_t* list) {
    std::vector<std::string> names;
    for (size_t i = 0; i < tavlo_property_list_item_count(list); ++i)
        names.push_back(tavlo_property_list_item_name(list, i));
    return names;
}

TEST(FilterPrograms, SheetListsTheEffectsProgramsAndAPickEditsTheProgramParameter) {
    if (!std::filesystem::exists(kZamCompX2))
        GTEST_SKIP() << "zam-plugins not installed";
    const std::string path = kZamCompX2;
    dlopen((path + "/Contents/x86_64-linux/ZamCompX2.so").c_str(), RTLD_LAZY | RTLD_LOCAL);
    Filter filter(makeSettings({{"vst3_plugin", audioClassId(path)}, {"vst3_path", path}}));
    std::shared_ptr<VST3Plugin> effect = std::atomic_load(&filter.record->plugin);
    ASSERT_TRUE(effect);
    tavlo_properties_t* sheet = vst3GetProperties(filter.record);
    tavlo_property_t* list = tavlo_properties_get(sheet, "vst3_program");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(tavlo_property_visible(list));
    const std::vector<std::string> names = listNames(list);
    ASSERT_EQ(names.size(), 4u) << "a placeholder, then the programs";
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()),
              (std::vector<std::string>{"Zero", "PoppySnare", "VocalLeveller"}));

    // A fresh sheet (empty value) picks nothing; a pick edits "Current Program" (id 2).
    tavlo_data_t* picked = makeSettings({{"vst3_program", ""}});
    EXPECT_FALSE(tavlo_property_modified(list, picked));
    EXPECT_DOUBLE_EQ(effect->editController()->getParamNormalized(2), 0.0);
    tavlo_data_set_string(picked, "vst3_program", "PoppySnare");
    EXPECT_TRUE(tavlo_property_modified(list, picked));
    EXPECT_DOUBLE_EQ(effect->editController()->getParamNormalized(2), 0.5);
    EXPECT_STREQ(tavlo_data_get_string(picked, "vst3_program"), "") << "consumed";
    tavlo_data_release(picked);
    tavlo_properties_destroy(sheet);

    // The pick went to the processor as an edit: the next blocks run it, the save keeps it.
    SignalSource signal(2, 1000000000ull, 48000);
    for (int block = 0; block < 20; ++block) {
        vst3FilterAudio(filter.record, signal.next(480));
        runMainThread(); // the effect's messages between its two halves
    }
    tavlo_data_t* saved = tavlo_data_create();
    vst3Save(filter.record, saved);
    const std::string state = tavlo_data_get_string(saved, "vst3_state");
    EXPECT_NE(state.find("746872002d313800"), std::string::npos) // "thr", "-18"
        << "PoppySnare's threshold is in the saved state: " << state;
    EXPECT_FALSE(tavlo_data_has_user_value(saved, "vst3_program")) << "never stored";
    tavlo_data_release(saved);
}

TEST(FilterPrograms, EffectWithoutProgramsShowsNoList) {
    Filter filter(
        makeSettings({{"vst3_plugin", fixtureId("Gain")}, {"vst3_path", fixtureBundle("Gain")}}));
    tavlo_properties_t* sheet = vst3GetProperties(filter.record);
    tavlo_property_t* list = tavlo_properties_get(sheet, "vst3_program");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(tavlo_property_visible(list));
    tavlo_properties_destroy(sheet);
}

} // namespace

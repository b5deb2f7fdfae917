// The orvane module inside the real host library, as the application runs it: opened with
// tavlo_open_module, loaded, its filter created on a source's chain, unloaded. Every test runs
// in a process of its own (ctest runs each test separately), because registration and the
// module's state are process-wide.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include <tavlo/frontend-api.h>
#include <tavlo/tavlo.h>

#include "fixture_ids.h"
#include "module_test_support.h"

using namespace moduletest;
namespace fs = std::filesystem;

// Declining happens in tavlo_init_module: opening the module still succeeds, but init returns
// false and the filter type cannot be found afterwards.
TEST_F(ModuleTest, SafeModeDeclinesAndRegistersNothing) {
    LogCapture log;
    // The flag is the host's, so it is set before the module opens and cleared after the unload.
    tavlo_frontend_set_safe_mode(true);
    tavlo_module_t* module = open();
    ASSERT_TRUE(module);
    EXPECT_FALSE(tavlo_init_module(module));
    EXPECT_FALSE(tavlo_module_is_loaded(module));
    EXPECT_EQ(tavlo_find_source_info("vst3_filter"), nullptr);
    EXPECT_EQ(log.countContaining("VST3 plugin disabled in safe mode"), 1);
    EXPECT_EQ(log.countContaining("Orvane filter loaded successfully"), 0);
    tavlo_unload_modules();
    tavlo_frontend_set_safe_mode(false);
}

// No fixture is installed here, so both messages about missing VST3s are due, yet init must return
// true and the filter type must exist.
TEST_F(ModuleTest, LoadsWithoutAnyBundleAndStillRegistersTheFilter) {
    LogCapture log;
    tavlo_module_t* module = open();
    ASSERT_TRUE(module);
    // The clock runs from before init until after the unload, so a wait in either counts against
    // the two seconds allowed at the end.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(tavlo_init_module(module));
    EXPECT_EQ(log.countContaining("Orvane: install VST3s before using this plugin."), 1);
    EXPECT_EQ(log.countContaining("Orvane: no VST3 found or scanner could not be started."), 1);
    EXPECT_EQ(log.countContaining("Orvane filter loaded successfully (version 1.0.0)"), 1);
    EXPECT_STREQ(tavlo_get_module_description(module), "VST3 audio plugin");

    const tavlo_source_info* info = tavlo_find_source_info("vst3_filter");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, TAVLO_SOURCE_TYPE_FILTER);
    EXPECT_EQ(info->output_flags, TAVLO_SOURCE_AUDIO);
    EXPECT_STREQ(info->get_name(info->type_data), "VST3 Plug-in"); // from en-US.ini
    EXPECT_TRUE(info->create && info->destroy && info->update && info->filter_audio && info->save &&
                info->video_tick);
    // One pointer that is set makes the whole condition true, so all six callbacks have to be
    // null.
    EXPECT_FALSE(info->get_defaults || info->load || info->activate || info->show ||
                 info->video_render || info->filter_video);

    // No scanner was started, so unload has nothing to wait for.
    tavlo_unload_modules();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(ModuleTest, MissingTranslationShowsTheKey) {
    tavlo_module_t* module = open((root / "no-data").string()); // no locale files at all
    ASSERT_TRUE(module);
    ASSERT_TRUE(tavlo_init_module(module));
    const tavlo_source_info* info = tavlo_find_source_info("vst3_filter");
    ASSERT_NE(info, nullptr);
    // Without a translation the name is the lookup key itself. The null argument shows that the
    // name does not depend on type_data.
    EXPECT_STREQ(info->get_name(nullptr), "VST3.Plugin");
    tavlo_unload_modules();
}

TEST_F(ModuleTest, LocaleCanBeSetAgainAndFreed) {
    // A second locale file over the fallback: set_locale replaces the first lookup.
    fs::create_directories(root / "data" / "locale");
    fs::copy_file(moduleDataPath() + "/locale/en-US.ini", root / "data/locale/en-US.ini");
    // The German file holds a single key, so any other one, such as VST3.Rescan, has to come from
    // the copied en-US.ini.
    FILE* german = std::fopen((root / "data/locale/de-DE.ini").c_str(), "w");
    std::fputs("VST3.Plugin=\"VST3-Effekt\"\n", german);
    std::fclose(german);
    tavlo_module_t* module = open((root / "data").string());
    ASSERT_TRUE(module);
    ASSERT_TRUE(tavlo_init_module(module));
    // RTLD_NOLOAD gives a handle only when the library is already loaded, so the functions looked
    // up below act on the instance the host initialised and on its locale state. It also adds a
    // reference, which dlclose gives back before the modules are unloaded.
    auto* handle = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(handle);
    auto setLocale =
        reinterpret_cast<void (*)(const char*)>(dlsym(handle, "tavlo_module_set_locale"));
    auto freeLocale = reinterpret_cast<void (*)()>(dlsym(handle, "tavlo_module_free_locale"));
    auto getString = reinterpret_cast<bool (*)(const char*, const char**)>(
        dlsym(handle, "tavlo_module_get_string"));
    const tavlo_source_info* info = tavlo_find_source_info("vst3_filter");

    setLocale("de-DE");
    EXPECT_STREQ(info->get_name(nullptr), "VST3-Effekt");
    const char* text = nullptr;
    EXPECT_TRUE(getString("VST3.Rescan", &text)) << "the fallback locale lies underneath";
    setLocale("en-US");
    EXPECT_STREQ(info->get_name(nullptr), "VST3 Plug-in");
    // Once the locale is freed, a lookup reports false and get_name falls back to the key,
    // although the type is still registered and its callback still gets called.
    freeLocale();
    EXPECT_FALSE(getString("VST3.Plugin", &text));
    EXPECT_STREQ(info->get_name(nullptr), "VST3.Plugin");
    dlclose(handle);
    tavlo_unload_modules();
}

TEST_F(ModuleTest, FilterOnAChainPassesAudioThroughAndIsDestroyedWithoutLeaks) {
    tavlo_module_t* module = open();
    ASSERT_TRUE(module && tavlo_init_module(module));
    registerTestInputTypes();
    // The baseline is taken after the module and the input types are set up, so their own
    // allocations stand on both sides of the comparison. For the same reason the second count
    // comes before the unload.
    const long allocationsBefore = tavlo_allocation_count();

    tavlo_source_t* input = tavlo_source_create("test_input", "Mic", nullptr);
    tavlo_source_t* filter = tavlo_source_create("vst3_filter", "VST3", nullptr);
    ASSERT_TRUE(input && filter);
    tavlo_source_filter_add(input, filter);
    EXPECT_EQ(tavlo_filter_get_parent(filter), input);

    std::vector<float> left(1024), right(1024);
    uint64_t clock = 1000000000;
    // The packet size changes at every step, down to a single frame. Each packet must come back
    // with its own length and time, so no samples may be held over for the next one.
    for (uint32_t frames : {1024u, 480u, 441u, 1u, 960u}) {
        for (uint32_t i = 0; i < frames; ++i) {
            // Dividing by 1024, a power of two, is exact in a float for these values, so the
            // checks below can demand equality. The opposite sign on the right exposes swapped
            // channels: frame 512 is 0.5 left and -0.5 right.
            left[i] = float(i) / 1024.0f;
            right[i] = -float(i) / 1024.0f;
        }
        tavlo_audio_data packet = {};
        packet.data[0] = reinterpret_cast<uint8_t*>(left.data());
        packet.data[1] = reinterpret_cast<uint8_t*>(right.data());
        packet.frames = frames;
        packet.timestamp = clock;
        const tavlo_audio_data* out = tavlo_source_output_audio(input, &packet);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->frames, frames);
        EXPECT_EQ(out->timestamp, clock);
        for (uint32_t i = 0; i < frames; ++i) {
            ASSERT_EQ(reinterpret_cast<const float*>(out->data[0])[i], float(i) / 1024.0f);
            ASSERT_EQ(reinterpret_cast<const float*>(out->data[1])[i], -float(i) / 1024.0f);
        }
        // Advances the time by the packet's length in nanoseconds at 48 kHz: 480 frames add
        // 10000000, and 1024 frames add 21333333 with the fraction cut off.
        clock += uint64_t(frames) * 1000000000ull / 48000;
    }

    tavlo_data_t* saved = tavlo_source_save(filter);
    EXPECT_FALSE(tavlo_data_has_user_value(saved, "vst3_path")) << "no effect: save writes nothing";
    tavlo_data_release(saved);

    // The filter leaves the chain before its reference is released. Main-thread work then runs
    // before the count, so that cleanup left for that thread is not taken for a leak.
    tavlo_source_filter_remove(input, filter);
    tavlo_source_release(filter);
    tavlo_source_release(input);
    runMainThread();
    EXPECT_EQ(tavlo_allocation_count(), allocationsBefore);
    tavlo_unload_modules();
}

TEST_F(ModuleTest, UpdateFindsTheBundleThroughTheScannedList) {
    installFixture("Gain");
    LogCapture log;
    tavlo_module_t* module = open();
    ASSERT_TRUE(module && tavlo_init_module(module));
    ASSERT_TRUE(log.waitFor("[VST3 Scanner] Available plugins:"));
    ASSERT_TRUE(log.waitFor("[VST3 Scanner]   Gain"));

    // Only the class id: the bundle path comes from the list the scanner wrote.
    tavlo_data_t* settings = tavlo_data_create();
    const std::string id = orvane::fixtures::classIdText("Gain").data();
    tavlo_data_set_string(settings, "vst3_plugin", id.c_str());
    // Wait for the reader to publish the list (it logs before it publishes).
    bool loaded = false;
    // Each attempt repeats the lookup with a new filter made from the same settings. The 200
    // pauses of 10 ms give the list at least two seconds to appear.
    for (int attempt = 0; attempt < 200 && !loaded; ++attempt) {
        tavlo_source_t* filter = tavlo_source_create("vst3_filter", "VST3", settings);
        ASSERT_TRUE(filter);
        tavlo_data_t* saved = tavlo_source_save(filter);
        // The name was not among the settings passed in, so finding "Gain" in the saved ones shows
        // that the filter loaded the effect.
        loaded = std::string(tavlo_data_get_string(saved, "vst3_name")) == "Gain";
        if (loaded) {
            EXPECT_EQ(std::string(tavlo_data_get_string(saved, "vst3_path")),
                      (root / "vst3" / "Gain.vst3").string());
        }
        tavlo_data_release(saved);
        tavlo_source_release(filter);
        runMainThread();
        if (!loaded)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(loaded);
    tavlo_data_release(settings);
    tavlo_unload_modules();
}

// A filter created while the load-time scan still runs, whose stored bundle path is empty or
// names nothing, finds its effect by class id as soon as the list is published: the first
// creation already loads it.
TEST_F(ModuleTest, FilterCreatedDuringTheScanFindsItsEffectById) {
    installFixture("Gain");
    // Each pass opens and unloads the module itself, so the second stored path also meets a newly
    // started scan. The test never creates the "moved" folder.
    for (const std::string& stored : {std::string(), (root / "moved/Gain.vst3").string()}) {
        SCOPED_TRACE(stored);
        tavlo_module_t* module = open();
        ASSERT_TRUE(module && tavlo_init_module(module));
        tavlo_data_t* settings = tavlo_data_create();
        const std::string id = orvane::fixtures::classIdText("Gain").data();
        tavlo_data_set_string(settings, "vst3_plugin", id.c_str());
        tavlo_data_set_string(settings, "vst3_path", stored.c_str());
        // Nothing waits for the scan between init and this call, and there is no second attempt as
        // in the test above.
        tavlo_source_t* filter = tavlo_source_create("vst3_filter", "VST3", settings);
        ASSERT_TRUE(filter);
        tavlo_data_t* saved = tavlo_source_save(filter);
        EXPECT_EQ(std::string(tavlo_data_get_string(saved, "vst3_name")), "Gain");
        // The saved path must be the bundle's real place, not the stored one: moved/Gain.vst3 goes
        // in and vst3/Gain.vst3 comes out.
        EXPECT_EQ(std::string(tavlo_data_get_string(saved, "vst3_path")),
                  (root / "vst3" / "Gain.vst3").string());
        tavlo_data_release(saved);
        tavlo_source_release(filter);
        runMainThread();
        tavlo_data_release(settings);
        tavlo_unload_modules();
    }
}

// The vst3_filter property sheet as the front end sees it: built by the host from a filter
// inside the loaded module, with the list the real scanner wrote.
#include <fstream>

#include "fixture_stats_access.h"
#include "module_test_support.h"
#include "sanitizer_exit.h"

using namespace moduletest;
namespace fs = std::filesystem;

namespace {

// A bundle that only describes its classes (the scanner reads the file and loads nothing).
void writeInfoBundle(const fs::path& root, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& classes) {
    // Follows the VST3 bundle layout: name "Dyn" gives
    // root/Dyn.vst3/Contents/Resources/moduleinfo.json. No binary is written beside it, so such a
    // bundle can be listed but not loaded.
    const fs::path resources = root / (name + ".vst3") / "Contents" / "Resources";
    fs::create_directories(resources);
    std::ofstream out(resources / "moduleinfo.json");
    // The text keeps a comma after the last flag, the last class and the class list, so its reader
    // must accept JSON with trailing commas. Names go in unescaped and must hold no quotes or
    // backslashes.
    out << "{\n  \"Name\": \"" << name << "\",\n  \"Version\": \"1.0\",\n"
        << "  \"Factory Info\": { \"Vendor\": \"Test\", \"URL\": \"\", \"E-Mail\": \"\",\n"
        << "    \"Flags\": { \"Unicode\": true, \"Classes Discardable\": false,\n"
        << "      \"Component Non Discardable\": false, }, },\n  \"Classes\": [\n";
    int index = 0;
    for (const auto& [className, subCategory] : classes) {
        // 8 + 24 hex digits and the terminating zero make 33 characters.
        char cid[33];
        // The length of the bundle name goes into the first eight digits and the running class
        // number into the other 24: the first class of "Dyn" gets A0000003 followed by 23 zeros
        // and a 1. Bundles scanned together therefore need names of different lengths, or their
        // classes would share ids.
        std::snprintf(cid, sizeof cid, "%08X%024X", 0xA0000000u + unsigned(name.size()), ++index);
        out << "    { \"CID\": \"" << cid
            << "\", \"Category\": \"Audio Module Class\", \"Name\": \"" << className
            << "\", \"Vendor\": \"Test\", \"Version\": \"1.0\", \"SDKVersion\": "
            << "\"VST 3.7\", \"Sub Categories\": [\"" << subCategory << "\"], \"Class Flags\": 0, "
            << "\"Cardinality\": 2147483647, },\n";
    }
    out << "  ],\n}\n";
}

// One entry of a list property: the text shown and the value stored for it. The equality operator
// lets a whole list be compared in one expectation.
struct Item {
    std::string label;
    std::string value;
    bool operator==(const Item& o) const { return label == o.label && value == o.value; }
};
// gtest finds this operator because it stands in the same namespace as Item, and uses it to print
// both lists when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Item& item) {
    return os << "{" << item.label << ", " << item.value << "}";
}

// Copies the entries in list order, so the result stays usable after the sheet that owns the list
// is destroyed.
std::vector<Item> items(tavlo_property_t* list) {
    std::vector<Item> result;
    for (size_t i = 0; i < tavlo_property_list_item_count(list); ++i)
        result.push_back(
            {tavlo_property_list_item_name(list, i), tavlo_property_list_item_string(list, i)});
    return result;
}

// Gives the property names from top to bottom, which lets a test check where a line stands and not
// only that it exists.
std::vector<std::string> names(tavlo_properties_t* props) {
    std::vector<std::string> result;
    // tavlo_property_next moves p itself; the walk ends when it leaves p null.
    for (tavlo_property_t* p = tavlo_properties_first(props); p; tavlo_property_next(&p))
        result.push_back(tavlo_property_name(p));
    return result;
}

// Tests put their bundles in place before load(), because loading the module starts the first
// scan. They then create the sources, usually wait for the scan, and build a new sheet for each
// state they look at, since a sheet describes the moment it was built. finish() comes last.
class PropertySheet : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        registerTestInputTypes();
    }
    void load() {
        // A failed ASSERT leaves only load(), not the test that called it.
        tavlo_module_t* module = open();
        ASSERT_TRUE(module && tavlo_init_module(module));
    }
    // Waits until a sheet no longer shows the scanning line.
    void waitForScan(tavlo_source_t* filter) {
        // 3000 rounds with a pause of 10 ms give the scan about 30 seconds. Each round builds a
        // new sheet, because the one from the round before would go on showing the old state.
        for (int i = 0; i < 3000; ++i) {
            tavlo_properties_t* props = tavlo_source_properties(filter);
            // Only the yes or no is kept, as the property belongs to the sheet that the next line
            // destroys.
            const bool scanning = tavlo_properties_get(props, "vst3_scan") != nullptr;
            tavlo_properties_destroy(props);
            if (!scanning)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Like any fatal gtest failure in a helper, this ends the helper alone; the test goes on
        // and its later expectations may fail as well.
        FAIL() << "the scan did not finish";
    }
    // Being attached to the parent does not use up the reference from tavlo_source_create: the
    // caller still owns it and hands it back through finish().
    tavlo_source_t* addFilter(tavlo_source_t* parent, tavlo_data_t* settings = nullptr) {
        tavlo_source_t* filter = tavlo_source_create("vst3_filter", "VST3", settings);
        tavlo_source_filter_add(parent, filter);
        return filter;
    }
    // Applies the selection (and, when given, the bundle path) as an update, then builds the
    // sheet with the filter's settings applied, as the front end shows it.
    tavlo_properties_t* sheetAfterSelecting(tavlo_source_t* filter, const std::string& selection,
                                            const std::string& bundlePath = "") {
        tavlo_data_t* settings = tavlo_data_create();
        tavlo_data_set_string(settings, "vst3_plugin", selection.c_str());
        // Without a bundle path the key is left out of the update altogether, rather than set to
        // an empty string.
        if (!bundlePath.empty())
            tavlo_data_set_string(settings, "vst3_path", bundlePath.c_str());
        tavlo_source_update(filter, settings);
        tavlo_data_release(settings);
        tavlo_properties_t* props = tavlo_source_properties(filter);
        // The filter's own settings are applied, not the small update object from above, so the
        // sheet reflects everything the filter holds. The reference taken here is released below;
        // the returned sheet is the caller's to destroy.
        tavlo_data_t* current = tavlo_source_get_settings(filter);
        tavlo_properties_apply_settings(props, current);
        tavlo_data_release(current);
        return props;
    }
    // Callers list the filter before its parent, so that it is detached while the parent still
    // exists.
    void finish(std::initializer_list<tavlo_source_t*> sources) {
        for (tavlo_source_t* source : sources) {
            // A source without a parent, such as the microphone, skips the removal and is only
            // released.
            if (tavlo_source_t* parent = tavlo_filter_get_parent(source))
                tavlo_source_filter_remove(parent, source);
            tavlo_source_release(source);
        }
        // The order counts: the sources are released first, then the main thread's turn comes, and
        // the modules go last, because the filter's code lives in the module.
        runMainThread();
        tavlo_unload_modules();
    }
};

} // namespace

// The one test here that builds its sheet without calling waitForScan first. It needs a bundle
// that is slow to load, or the scan could be over before the sheet is looked at.
TEST_F(PropertySheet, WhileTheFirstScanRunsOnlyTheEmptyChoiceIsOffered) {
    // ZamVerb takes most of a second in its entry function: the scan is still running when the
    // sheet is built.
    if (!fs::exists("/usr/lib/vst3/ZamVerb.vst3"))
        GTEST_SKIP() << "zam-plugins not installed";
    // Linking this one bundle into the test's own folder avoids a copy and keeps its installed
    // neighbours out of that folder.
    fs::create_directory_symlink("/usr/lib/vst3/ZamVerb.vst3", root / "vst3" / "ZamVerb.vst3");
    load();
    tavlo_source_t* mic = tavlo_source_create("test_input", "Mic", nullptr);
    tavlo_source_t* filter = addFilter(mic);
    tavlo_properties_t* props = tavlo_source_properties(filter);
    tavlo_property_t* list = tavlo_properties_get(props, "vst3_plugin");
    EXPECT_FALSE(tavlo_property_enabled(list));
    EXPECT_EQ(items(list), (std::vector<Item>{{"Select a VST3 effect...", ""}}));
    const std::vector<std::string> order = names(props);
    // A fatal check, because order[1] is read next.
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[1], "vst3_scan") << "the scanning line stands right below the list";
    EXPECT_FALSE(tavlo_property_enabled(tavlo_properties_get(props, "vst3_rescan")));
    // A rescan while the scan runs changes nothing.
    tavlo_property_t* rescan = tavlo_properties_get(props, "vst3_rescan");
    // False is the button's answer when there is nothing to refresh.
    EXPECT_FALSE(tavlo_property_button_clicked(rescan, tavlo_source_get_data(filter)));
    tavlo_properties_destroy(props);
    // Lets the scan end before finish() unloads the module.
    waitForScan(filter);
    finish({filter, mic});
}

// Three classes are written and one is an instrument, so the list holds the empty choice and two
// effects. Comp carries its bundle's name although it is the only class of Dyn on offer: the
// instrument beside it still counts as a second class. Echo is alone in its bundle and needs no
// suffix.
TEST_F(PropertySheet, OffersEffectsLabelledByBundleWhenABundleHoldsSeveral) {
    writeInfoBundle(root / "vst3", "Dyn", {{"Comp", "Fx|Dynamics"}, {"Pad", "Instrument|Synth"}});
    writeInfoBundle(root / "vst3", "Solo", {{"Echo", "Fx|Delay"}});
    load();
    tavlo_source_t* mic = tavlo_source_create("test_input", "Mic", nullptr);
    tavlo_source_t* filter = addFilter(mic);
    waitForScan(filter);

    tavlo_properties_t* props = tavlo_source_properties(filter);
    tavlo_property_t* list = tavlo_properties_get(props, "vst3_plugin");
    EXPECT_TRUE(tavlo_property_enabled(list));
    const std::vector<Item> offered = items(list);
    ASSERT_EQ(offered.size(), 3u) << "the instrument is never offered";
    EXPECT_EQ(offered[0], (Item{"Select a VST3 effect...", ""}));
    EXPECT_EQ(offered[1].label, "Comp (Dyn)");
    EXPECT_EQ(offered[2].label, "Echo");
    // The stored value is as long as the class id that writeInfoBundle wrote, 32 hex digits.
    EXPECT_EQ(offered[1].value.size(), 32u);
    // After the scan the line is absent, not just hidden; waitForScan relies on this.
    EXPECT_EQ(tavlo_properties_get(props, "vst3_scan"), nullptr);
    EXPECT_TRUE(tavlo_property_enabled(tavlo_properties_get(props, "vst3_rescan")));
    // No effect loaded: neither the editor button nor the no-editor line.
    EXPECT_FALSE(tavlo_property_visible(tavlo_properties_get(props, "vst3_open_gui")));
    // The editor button and the no-editor line stay in the sheet and are only hidden, while the
    // error line below is missing altogether. Tests must therefore ask for visibility in one case
    // and for null in the other.
    EXPECT_FALSE(tavlo_property_visible(tavlo_properties_get(props, "vst3_noview")));
    EXPECT_EQ(tavlo_properties_get(props, "vst3_error"), nullptr);
    tavlo_properties_destroy(props);
    finish({filter, mic});
}

TEST_F(PropertySheet, FollowsTheLoadedEffect) {
    installFixture("Gain");
    installFixture("AuxMono");
    load();
    tavlo_source_t* mic = tavlo_source_create("test_input", "Mic", nullptr);
    tavlo_source_t* music = tavlo_source_create("test_input", "Music", nullptr);
    tavlo_source_t* camera = tavlo_source_create("test_video", "Camera", nullptr);
    tavlo_source_t* filter = addFilter(mic);
    waitForScan(filter);

    struct Case {
        std::string selection;
        bool editor, noView, sidechain, error;
        std::vector<Item> candidates;
    };
    const std::vector<Case> cases = {
        // Gain has no editor view (its button opens the generic window) and no side-chain.
        {orvane::fixtures::classIdText("Gain").data(), true, true, false, false, {}},
        // A mono side-chain: the other audio sources are offered, never the parent or video.
        {orvane::fixtures::classIdText("AuxMono").data(),
         true,
         true,
         true,
         false,
         {{"None", "none"}, {"Music", "Music"}}},
        // An id the list does not know and no bundle path: nothing loads, nothing failed, and
        // the previous effect's side-chain is not offered any more.
        {"00000000000000000000000000000000", false, false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        tavlo_properties_t* props = sheetAfterSelecting(filter, c.selection);
        EXPECT_EQ(tavlo_property_visible(tavlo_properties_get(props, "vst3_open_gui")), c.editor);
        EXPECT_EQ(tavlo_property_visible(tavlo_properties_get(props, "vst3_noview")), c.noView);
        EXPECT_FALSE(tavlo_property_visible(tavlo_properties_get(props, "vst3_open_generic")))
            << "offered beside an editor of the effect's own only";
        tavlo_property_t* sidechain = tavlo_properties_get(props, "sidechain_source");
        EXPECT_EQ(tavlo_property_visible(sidechain), c.sidechain);
        if (c.sidechain) {
            EXPECT_EQ(items(sidechain), c.candidates);
        }
        EXPECT_EQ(tavlo_properties_get(props, "vst3_error") != nullptr, c.error);
        tavlo_properties_destroy(props);
    }
    finish({filter, mic, music, camera});
}

// Differs from the unknown id in FollowsTheLoadedEffect by the bundle path: with a path there is
// something to load, so the missing class is an error and not just an empty selection.
TEST_F(PropertySheet, FailedLoadShowsTheErrorLineAndHidesTheEditor) {
    installFixture("Gain");
    load();
    tavlo_source_t* mic = tavlo_source_create("test_input", "Mic", nullptr);
    tavlo_source_t* filter = addFilter(mic);
    waitForScan(filter);
    // A bundle path that holds no such class.
    tavlo_properties_t* props = sheetAfterSelecting(filter, "0123456789ABCDEF0123456789ABCDEF",
                                                    (root / "vst3" / "Gain.vst3").string());
    EXPECT_NE(tavlo_properties_get(props, "vst3_error"), nullptr);
    // The error line has to be the last property of the sheet.
    EXPECT_EQ(names(props).back(), "vst3_error");
    EXPECT_FALSE(tavlo_property_visible(tavlo_properties_get(props, "vst3_open_gui")));
    EXPECT_FALSE(tavlo_property_visible(tavlo_properties_get(props, "vst3_noview")));
    EXPECT_FALSE(tavlo_property_visible(tavlo_properties_get(props, "sidechain_source")));
    // With no effect loaded there is no state to load or save, so both preset buttons are hidden
    // along with the rest.
    EXPECT_FALSE(tavlo_property_visible(tavlo_properties_get(props, "vst3_load_preset")));
    EXPECT_FALSE(tavlo_property_visible(tavlo_properties_get(props, "vst3_save_preset")));
    EXPECT_TRUE(tavlo_property_enabled(tavlo_properties_get(props, "vst3_plugin")))
        << "another effect can still be chosen";
    // The editor button does nothing without a loaded effect.
    EXPECT_FALSE(tavlo_property_button_clicked(tavlo_properties_get(props, "vst3_open_gui"),
                                               tavlo_source_get_data(filter)));
    tavlo_properties_destroy(props);
    finish({filter, mic});
}

TEST_F(PropertySheet, SaysWhenAMonoEffectRunsAsLinkedInstances) {
    installFixture("MonoOnly");
    installFixture("Gain");
    load();
    tavlo_source_t* mic = tavlo_source_create("test_input", "Mic", nullptr);
    tavlo_source_t* filter = addFilter(mic);
    waitForScan(filter);
    // The list says MonoOnly refuses stereo and takes mono: its two instances are made at once,
    // without a third one set up first only to be refused.
    orvane::fixtures::StatsHandle mono(
        orvane::fixtures::sharedObjectPath(std::getenv("ORVANE_FIXTURE_DIR"), "MonoOnly"));
    ASSERT_TRUE(mono.valid());
    for (const char* name : {"MonoOnly", "Gain"}) {
        SCOPED_TRACE(name);
        mono.reset();
        tavlo_properties_t* props =
            sheetAfterSelecting(filter, orvane::fixtures::classIdText(name).data());
        if (std::string(name) == "MonoOnly") {
            EXPECT_EQ(mono->componentInitializes, 2);
        }
        for (const char* button : {"vst3_load_preset", "vst3_save_preset"})
            EXPECT_TRUE(tavlo_property_visible(tavlo_properties_get(props, button))) << button;
        tavlo_property_t* line = tavlo_properties_get(props, "vst3_linked");
        if (std::string(name) == "MonoOnly") {
            ASSERT_NE(line, nullptr);
            EXPECT_STREQ(tavlo_property_description(line),
                         "Runs as 2 linked mono instances, one per channel.");
            EXPECT_EQ(tavlo_properties_get(props, "vst3_error"), nullptr);
        } else {
            EXPECT_EQ(line, nullptr);
        }
        tavlo_properties_destroy(props);
    }
    finish({filter, mic});
}

// Covers a rescan from the click to the new list: the scan at load finds Echo, a second bundle is
// added, and the button has to bring exactly one refresh and a list with both effects.
TEST_F(PropertySheet, RescanRefreshesTheSheetOfTheFilterThatAsked) {
    writeInfoBundle(root / "vst3", "Solo", {{"Echo", "Fx|Delay"}});
    // Atomic, because the test polls the counter while the handler may be running on another
    // thread.
    std::atomic<int> refreshes{0};
    // Set before load(), so that a refresh caused by the first scan would be counted too.
    tavlo_set_update_properties_handler(
        [](tavlo_source_t*, void* param) { ++*static_cast<std::atomic<int>*>(param); }, &refreshes);
    load();
    tavlo_source_t* mic = tavlo_source_create("test_input", "Mic", nullptr);
    tavlo_source_t* filter = addFilter(mic);
    waitForScan(filter);
    EXPECT_EQ(refreshes, 0) << "the scan at module load refreshes no sheet";

    // Written after the first scan has ended, so only the rescan can find it.
    writeInfoBundle(root / "vst3", "Later", {{"Flanger", "Fx|Modulation"}});
    tavlo_properties_t* props = tavlo_source_properties(filter);
    EXPECT_TRUE(tavlo_property_button_clicked(tavlo_properties_get(props, "vst3_rescan"),
                                              tavlo_source_get_data(filter)));
    tavlo_properties_destroy(props);
    waitForScan(filter);
    // The refresh may arrive a little after the scanning line is gone. The loop allows 500 times
    // 10 ms, about 5 seconds, and stops at the first refresh.
    for (int i = 0; i < 500 && refreshes == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(refreshes, 1);
    props = tavlo_source_properties(filter);
    // The empty choice, Echo and Flanger.
    EXPECT_EQ(items(tavlo_properties_get(props, "vst3_plugin")).size(), 3u);
    tavlo_properties_destroy(props);
    // The handler holds the address of the local counter and must be taken away before the test
    // returns.
    tavlo_set_update_properties_handler(nullptr, nullptr);
    finish({filter, mic});
}

// A bundle that kills the scanner itself: the module starts the scanner again, which loads
// the bundles in flight one at a time, and gives up the one that was loading alone when the
// scanner died again; the other effects are offered, and the sheet shows no failure.
TEST_F(PropertySheet, BundleThatKillsTheScannerIsFoundOutAndGivenUp) {
    writeInfoBundle(root / "vst3", "Solo", {{"Echo", "Fx|Delay"}});
    installFixture("Gain");
    fs::create_directory_symlink(fs::path(ORVANE_SCANNER_FIXTURE_DIR) / "KillScanner.vst3",
                                 root / "vst3" / "KillScanner.vst3");
    // Capturing starts before load(), because the scan that writes the message starts there.
    LogCapture log;
    load();
    tavlo_source_t* mic = tavlo_source_create("test_input", "Mic", nullptr);
    tavlo_source_t* filter = addFilter(mic);
    waitForScan(filter);
    tavlo_properties_t* props = tavlo_source_properties(filter);
    const std::vector<Item> offered = items(tavlo_properties_get(props, "vst3_plugin"));
    // The empty choice, Echo and Gain; the bundle that ended the scanner has no entry.
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[1].label, "Echo");
    EXPECT_EQ(offered[2].label, "Gain");
    EXPECT_EQ(tavlo_properties_get(props, "vst3_scan_problem"), nullptr);
    tavlo_properties_destroy(props);
    // The scanner dies more than once over this bundle, yet the message may appear only once. It
    // names the link in the test folder, not the folder the link points to.
    EXPECT_EQ(log.count("[VST3 Scanner] Skipped " + (root / "vst3/KillScanner.vst3").string() +
                        ": ended the scanner while it was loaded"),
              1u);
    finish({filter, mic});
}

// A saved filter that names a bundle the scan gave up (by its path, as a scene does) does not
// load it into the host: the sheet and the log give the scan's reason and the way to try
// again, and the filter passes its audio through.
TEST_F(PropertySheet, GivenUpBundleNamedBySettingsIsNotLoadedAndSaysWhy) {
    installFixture("Gain");
    const fs::path crash = root / "vst3" / "CrashEntry.vst3";
    fs::create_directory_symlink(fs::path(ORVANE_SCANNER_FIXTURE_DIR) / "CrashEntry.vst3", crash);
    LogCapture log;
    load();
    tavlo_source_t* mic = tavlo_source_create("test_input", "Mic", nullptr);
    tavlo_source_t* filter = addFilter(mic);
    waitForScan(filter);
    tavlo_properties_t* props =
        sheetAfterSelecting(filter, "0123456789ABCDEF0123456789ABCDEF", crash.string());
    tavlo_property_t* line = tavlo_properties_get(props, "vst3_given_up");
    ASSERT_NE(line, nullptr) << "the sheet says why the effect is not loaded";
    const std::string text = tavlo_property_description(line);
    EXPECT_NE(text.find(kSegfaultReason), std::string::npos) << text;
    EXPECT_NE(text.find("Rescan"), std::string::npos) << text;
    EXPECT_EQ(tavlo_properties_get(props, "vst3_error"), nullptr) << "one failure line";
    EXPECT_FALSE(tavlo_property_visible(tavlo_properties_get(props, "vst3_open_gui")));
    tavlo_properties_destroy(props);
    EXPECT_EQ(log.countContaining("Not loading " + crash.string() +
                                  ": the plug-in scan gave this bundle up (" + kSegfaultReason),
              1u);
    EXPECT_TRUE(log.contains("tavlo plugins --rescan"));
    finish({filter, mic});
}

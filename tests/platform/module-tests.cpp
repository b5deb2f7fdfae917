// Module loading: call order, version check, folders, locale files, and unloading.
#include <tavlo/base.h>
#include <tavlo/module.h>
#include <tavlo/source.h>

#include <cstdlib>
#include <string>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "temp-folder.h"

namespace {

// Our own reference to the test module keeps it mapped after the host closes it, so its call
// record can still be read after the unload.
class ModuleLoader : public testing::Test {
  protected:
    void SetUp() override {
        // Has to come before a test opens the module, because opening passes the current locale
        // on: the call record then holds "set_locale de-DE".
        tavlo_set_locale("de-DE");
        ASSERT_EQ(tavlo_make_dirs(folder.file("data/locale").c_str()), 0);
        // The entries the locale test looks up sit among lines the parser must skip or clean: both
        // comment styles, a section header, spaces around the equals sign, a CRLF ending and a
        // line with no equals sign.
        writeFile(folder.file("data/locale/en-US.ini"),
                  "; comment\n# comment too\n\n[Section]\nVST3.Plugin=\"VST3 Plug-in\"\n"
                  "OnlyEnglish = \"Fallback\"\r\nNoEquals\n");
        // There is no OnlyEnglish entry here, so a German lookup of that key can be answered only
        // from en-US.ini.
        writeFile(folder.file("data/locale/de-DE.ini"), "VST3.Plugin=\"VST3-Plug-in\"\n");
    }
    void TearDown() override {
        tavlo_unload_modules();
        // Stays null in a test that never calls open(), and dlclose must then be skipped.
        if (ownReference)
            dlclose(ownReference);
        tavlo_set_locale(nullptr);
    }

    // Opens the module with the fixture's data folder, then takes a second handle on the same
    // library. A failed open is reported without ending the test, so callers check the result for
    // null before they go on.
    tavlo_module_t* open(const char* path) {
        tavlo_module_t* module = nullptr;
        std::string data = folder.file("data");
        EXPECT_EQ(tavlo_open_module(&module, path, data.c_str()), TAVLO_MODULE_SUCCESS);
        // RTLD_NOLOAD gives a handle only for a library that is already mapped. This line
        // therefore has to follow the open: it adds a reference to the host's copy and cannot load
        // the module by itself.
        ownReference = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        return module;
    }

    // Finds the module's exported record function through the fixture's own handle, so open() must
    // have run first. If the export is missing the result is an empty string.
    std::string callsSoFar() {
        auto calls = reinterpret_cast<const char* (*)()>(dlsym(ownReference, "test_module_calls"));
        return calls ? calls() : "";
    }

    TempFolder folder;
    void* ownReference = nullptr;
};

TEST_F(ModuleLoader, CallsExportsInOrderAndUnloadsNewestFirst) {
    tavlo_module_t* module = open(TEST_MODULE_CURRENT_PATH);
    ASSERT_NE(module, nullptr);
    size_t start = 0; // the record may hold an earlier test's calls
    std::string calls = callsSoFar();
    // The last "set_pointer;" marks where this test's open began; older calls lie before it. The
    // same offset is used again after the unload, which works as long as the record is only
    // appended to.
    start = calls.rfind("set_pointer;");
    EXPECT_EQ(calls.substr(start), "set_pointer;ver;set_locale de-DE;");

    // Opening is not loading: the module counts as loaded only once tavlo_init_module has
    // succeeded.
    EXPECT_FALSE(tavlo_module_is_loaded(module));
    EXPECT_TRUE(tavlo_init_module(module));
    EXPECT_TRUE(tavlo_module_is_loaded(module));
    EXPECT_NE(tavlo_find_source_info("test_module_source"), nullptr);
    EXPECT_STREQ(tavlo_get_module_file_name(module), "platform-test-module-current.so");
    EXPECT_STREQ(tavlo_get_module_description(module), "Test module");

    tavlo_unload_modules();
    EXPECT_EQ(callsSoFar().substr(start),
              "set_pointer;ver;set_locale de-DE;load;unload;free_locale;");
    // The type's callbacks lived in the module's code.
    EXPECT_EQ(tavlo_find_source_info("test_module_source"), nullptr);
}

TEST_F(ModuleLoader, RefusesOtherMajorVersionAndMissingFiles) {
    // A non-null start value, never dereferenced, lets the null check below prove that a failed
    // open overwrites the caller's pointer.
    tavlo_module_t* module = reinterpret_cast<tavlo_module_t*>(1);
    EXPECT_EQ(tavlo_open_module(&module, TEST_MODULE_OLD_PATH, nullptr),
              TAVLO_MODULE_INCOMPATIBLE_VER);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(tavlo_open_module(&module, "/nonexistent/module.so", nullptr),
              TAVLO_MODULE_FILE_NOT_FOUND);
    int count = 0;
    // Neither failed open may leave an entry in the module list. The lambda's comma expression
    // raises the count and then returns true.
    tavlo_enum_modules(
        [](void* param, tavlo_module_t*) { return ++*static_cast<int*>(param), true; }, &count);
    EXPECT_EQ(count, 0);
}

TEST_F(ModuleLoader, ConfigFolderFollowsXdgConfigHome) {
    tavlo_module_t* module = open(TEST_MODULE_CURRENT_PATH);
    ASSERT_NE(module, nullptr);
    struct Case {
        const char* xdg;
        std::string expected;
    };
    const char* home = getenv("HOME");
    // Copied into a string because the setenv calls below may invalidate the pointer getenv
    // returned.
    std::string savedXdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    // The folder is named after the module file without its ".so". A relative XDG_CONFIG_HOME is
    // ignored, as the second case shows: the path then starts at .config under HOME.
    for (const Case& c :
         {Case{"/cfg", "/cfg/tavlo/plugin_config/platform-test-module-current/list.json"},
          Case{"relative/ignored", std::string(home ? home : "") +
                                       "/.config/tavlo/plugin_config/"
                                       "platform-test-module-current/list.json"}}) {
        setenv("XDG_CONFIG_HOME", c.xdg, 1);
        char* path = tavlo_module_get_config_path(module, "list.json");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path, c.expected);
        tavlo_free(path);
    }
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // A null file name asks for the folder itself, which comes back with a trailing slash.
    char* folderPath = tavlo_module_get_config_path(module, nullptr);
    EXPECT_STREQ(folderPath, "/cfg/tavlo/plugin_config/platform-test-module-current/");
    tavlo_free(folderPath);
    if (savedXdg.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

TEST_F(ModuleLoader, LocaleFallsBackToTheDefaultLocale) {
    tavlo_module_t* module = open(TEST_MODULE_CURRENT_PATH);
    ASSERT_NE(module, nullptr);
    // The default locale comes first, the wanted one second. VST3.Plugin is in both files and must
    // come from de-DE, while OnlyEnglish is filled in from en-US.
    tavlo_text_lookup_t* lookup = tavlo_module_load_locale(module, "en-US", "de-DE");
    ASSERT_NE(lookup, nullptr);
    const char* text = nullptr;
    EXPECT_TRUE(tavlo_text_lookup_get(lookup, "VST3.Plugin", &text));
    EXPECT_STREQ(text, "VST3-Plug-in");
    EXPECT_TRUE(tavlo_text_lookup_get(lookup, "OnlyEnglish", &text));
    EXPECT_STREQ(text, "Fallback");
    // A line without an equals sign makes no entry, and a comment line is not a key.
    EXPECT_FALSE(tavlo_text_lookup_get(lookup, "NoEquals", &text));
    EXPECT_FALSE(tavlo_text_lookup_get(lookup, "; comment", &text));
    tavlo_text_lookup_destroy(lookup);

    // A locale without a file of its own gets the default; no file at all gives no lookup.
    lookup = tavlo_module_load_locale(module, "en-US", "fr-FR");
    ASSERT_NE(lookup, nullptr);
    EXPECT_TRUE(tavlo_text_lookup_get(lookup, "VST3.Plugin", &text));
    EXPECT_STREQ(text, "VST3 Plug-in");
    tavlo_text_lookup_destroy(lookup);
    EXPECT_EQ(tavlo_module_load_locale(module, "xx-XX", "fr-FR"), nullptr);
    EXPECT_FALSE(tavlo_text_lookup_get(nullptr, "VST3.Plugin", &text));
}

} // namespace

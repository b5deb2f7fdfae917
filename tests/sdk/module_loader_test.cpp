// Module::create and the factory wrappers against fixture bundles.
#include "public.sdk/source/vst/hosting/module.h"

#include "fixture_env.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace sdktest;
using VST3::Hosting::Module;
namespace fs = std::filesystem;

// Gives each test an empty folder of its own and removes it afterwards, including when an
// assertion ended the test early.
class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process id go into the folder name, for example
        // "orvane-sdk-SayWhatFailed-4711", so test runs going on at the same time do not delete
        // each other's files.
        root = fs::temp_directory_path() /
               (std::string("orvane-sdk-") + info->name() + "-" + std::to_string(::getpid()));
        // A folder left by an earlier run that crashed under the same process id would bring old
        // files into the test, so it goes first.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

using ModuleLoaderErrors = ScratchDir;

TEST_F(ModuleLoaderErrors, SayWhatFailed) {
    // A bundle folder whose shared object is missing.
    const fs::path emptyBundle = root / "Empty.vst3";
    fs::create_directories(emptyBundle / "Contents" / "x86_64-linux");
    // A file that is not a shared object at all.
    const fs::path notElf = root / "NotElf.so";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before Module::create opens it.
    std::ofstream(notElf) << "plain text";

    struct Case {
        std::string path;
        std::string expectedStart;
    } cases[] = {
        {(root / "Missing.vst3").string(), (root / "Missing.vst3").string() + " is neither"},
        {emptyBundle.string(), "The bundle " + emptyBundle.string() + " has no shared library"},
        {notElf.string(), "dlopen failed: "},
        {fixtureBundle("NoModuleEntry"),
         "The shared library does not export the required 'ModuleEntry' function"},
    };
    // Each case must give a null module and an error text. The four paths fail at successive
    // stages: nothing at the path, a bundle without its library, a library that cannot be loaded,
    // and one that loads but lacks the entry function.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(Module::create(c.path, error), nullptr) << c.path;
        // rfind with position 0 can match only at the start, so 0 means "begins with". Only the
        // start is compared because the text after "dlopen failed: " comes from the system's
        // loader.
        EXPECT_EQ(error.rfind(c.expectedStart, 0), 0u) << "got: " << error;
    }
}

TEST(ModuleLoader, EntryOnceExitOnceAndTheFactoryReleasedFirst) {
    // The counters are read again after the module is gone, so they are reached through a handle
    // of their own and not through the module.
    orvane::fixtures::StatsHandle stats(fixtureSharedObject("Gain"));
    ASSERT_STATS_VALID(stats);
    std::string error;
    // The slash at the end is deliberate: the path must still load, and getName() must still give
    // the last folder's name instead of an empty one.
    auto module = Module::create(fixtureBundle("Gain") + "/", error);
    ASSERT_TRUE(module) << error;
    EXPECT_EQ(module->getName(), "Gain.vst3");
    EXPECT_EQ(stats->moduleEntries, 1);
    EXPECT_EQ(stats->factoriesCreated, 1);
    EXPECT_EQ(stats->moduleExits, 0);
    // This drops the only reference the test holds, so the unload happens here; the exit count
    // goes from 0 to 1 and no instance may be left.
    module.reset();
    EXPECT_EQ(stats->moduleExits, 1);
    EXPECT_EQ(stats->instancesAlive, 0);
}

TEST(ModuleLoader, AcceptsThePlainSharedObject) {
    std::string error;
    auto module = Module::create(fixtureSharedObject("Gain"), error);
    ASSERT_TRUE(module) << error;
    EXPECT_EQ(module->getName(), "Gain.so");
    EXPECT_EQ(module->getFactory().classCount(), 2u);
}

TEST(ModuleLoader, ClassInfosOfASeparateControllerBundle) {
    std::string error;
    auto module = Module::create(fixtureBundle("Gain"), error);
    ASSERT_TRUE(module) << error;
    const auto& factory = module->getFactory();
    const auto infos = factory.classInfos();
    // Stops the test before infos[0] and infos[1] are read from a shorter list.
    ASSERT_EQ(infos.size(), 2u);

    const auto& audio = infos[0];
    EXPECT_EQ(audio.ID().toString(), orvane::fixtures::gainClassId.data());
    EXPECT_EQ(audio.category(), "Audio Module Class");
    EXPECT_EQ(audio.name(), "Gain");
    EXPECT_EQ(audio.vendor(), "Orvane Fixtures");
    EXPECT_EQ(audio.version(), "1.0.0");
    EXPECT_EQ(audio.sdkVersion(), kVstVersionString);
    EXPECT_EQ(audio.cardinality(), Steinberg::PClassInfo::kManyInstances);
    EXPECT_EQ(audio.subCategories(), (std::vector<std::string>{"Fx", "Dynamics"}));
    EXPECT_EQ(audio.subCategoriesString(), "Fx|Dynamics");

    const auto& controller = infos[1];
    EXPECT_EQ(controller.ID().toString(), orvane::fixtures::gainControllerId.data());
    EXPECT_EQ(controller.category(), "Component Controller Class");
    EXPECT_TRUE(controller.subCategories().empty());

    EXPECT_EQ(factory.info().vendor(), "Orvane Fixtures");
    EXPECT_FALSE(factory.info().classesDiscardable());
}

TEST(ModuleLoader, FactoryFlagsAndSubCategoriesPerBundle) {
    struct Case {
        const char* bundle;
        size_t classes;
        bool discardable;
        std::vector<std::string> subCategories;
    } cases[] = {
        {"SingleObject", 1, false, {"Fx", "Dynamics"}},
        {"Instrument", 2, false, {"Instrument", "Synth"}},
        {"Discardable", 2, true, {"Fx", "Dynamics"}},
    };
    // The module is local to the loop body, so each bundle is unloaded before the next one is
    // loaded.
    for (const auto& c : cases) {
        std::string error;
        auto module = Module::create(fixtureBundle(c.bundle), error);
        ASSERT_TRUE(module) << error;
        const auto infos = module->getFactory().classInfos();
        ASSERT_EQ(infos.size(), c.classes) << c.bundle;
        EXPECT_EQ(infos[0].subCategories(), c.subCategories) << c.bundle;
        EXPECT_EQ(module->getFactory().info().classesDiscardable(), c.discardable) << c.bundle;
    }
}

TEST(ModuleLoader, HostContextAndInstancesThroughTheFactory) {
    orvane::fixtures::StatsHandle stats(fixtureSharedObject("Gain"));
    ASSERT_STATS_VALID(stats);
    std::string error;
    auto module = Module::create(fixtureBundle("Gain"), error);
    ASSERT_TRUE(module) << error;
    const auto& factory = module->getFactory();

    Steinberg::Vst::HostApplication host; // not reference-counted
    factory.setHostContext(&host);
    EXPECT_EQ(stats->hostContextsSet, 1);

    // Dereferenced without a check: this relies on gainClassId being valid class id text, 32 hex
    // digits.
    const auto audioId = *VST3::UID::fromString(orvane::fixtures::gainClassId.data());
    auto component = factory.createInstance<Steinberg::Vst::IComponent>(audioId);
    EXPECT_TRUE(component);
    // The audio class is not its own controller, and unknown ids give nothing.
    EXPECT_FALSE(factory.createInstance<Steinberg::Vst::IEditController>(audioId));
    EXPECT_FALSE(factory.createInstance<Steinberg::Vst::IComponent>(VST3::UID()));
    // Just the component above counts: the two failed requests must not leave an instance behind.
    EXPECT_EQ(stats->instancesAlive, 1);
    // Releases the instance while the module is still loaded; its code must not be unmapped before
    // the last release.
    component = nullptr;
    EXPECT_EQ(stats->instancesAlive, 0);
}

} // namespace

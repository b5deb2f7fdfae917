// Every third-party bundle installed in /usr/lib/vst3 loads through Module and PlugProvider:
// real plug-ins exercise paths the fixtures cannot (their own factories, single-object
// effects, their own state formats).
#include "public.sdk/source/vst/hosting/module.h"
#include "public.sdk/source/vst/hosting/plugprovider.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using VST3::Hosting::Module;
namespace fs = std::filesystem;

constexpr const char* systemVst3Folder = "/usr/lib/vst3";

class ContextPlugProvider : public PlugProvider {
  public:
    using PlugProvider::PlugProvider;
    bool setUp(FUnknown* context) { return setupPlugin(context); }
};

std::vector<std::string> installedBundles() {
    std::vector<std::string> bundles;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(systemVst3Folder, ec))
        if (entry.path().extension() == ".vst3")
            bundles.push_back(entry.path().string());
    std::sort(bundles.begin(), bundles.end());
    return bundles;
}

// Keeps a bundle's shared object mapped past the Module's dlclose. Some of these plug-ins keep
// static data they never free; while their code stays mapped it stays reachable, instead of
// turning into leaks that LeakSanitizer can no longer attribute to them. The handle is
// deliberately never closed.
void keepMapped(const fs::path& bundle) {
    const fs::path so = bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
    dlopen(so.c_str(), RTLD_LAZY | RTLD_LOCAL);
}

TEST(InstalledBundles, EachLoadsAndEveryAudioClassSetsUp) {
    const auto bundles = installedBundles();
    if (bundles.empty())
        GTEST_SKIP() << systemVst3Folder << " has no bundles";

    HostApplication host; // not reference-counted
    for (const auto& path : bundles) {
        SCOPED_TRACE(path);
        keepMapped(path);
        std::string error;
        auto module = Module::create(path, error);
        ASSERT_TRUE(module) << error;
        const auto& factory = module->getFactory();
        factory.setHostContext(&host);
        int audioClasses = 0;
        for (const auto& info : factory.classInfos()) {
            if (info.category() != kVstAudioEffectClass)
                continue;
            ++audioClasses;
            EXPECT_FALSE(info.name().empty());
            EXPECT_EQ(info.ID().toString().size(), 32u);
            auto provider = owned(new ContextPlugProvider(factory, info, false));
            ASSERT_TRUE(provider->setUp(&host)) << info.name();
            auto component = provider->getComponentPtr();
            ASSERT_TRUE(component);
            EXPECT_TRUE(provider->getControllerPtr()) << info.name();
            EXPECT_TRUE(FUnknownPtr<IAudioProcessor>(component)) << info.name();
            provider->releasePlugIn(nullptr, nullptr);
        }
        EXPECT_GT(audioClasses, 0);
    }
}

} // namespace

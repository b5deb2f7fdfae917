// PlugProvider with the two kinds of effect: separate controller and single object.
#include "public.sdk/source/vst/hosting/plugprovider.h"

#include "fixture_env.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

namespace {

using namespace sdktest;
using namespace Steinberg;
using namespace Steinberg::Vst;
using VST3::Hosting::Module;

// Exposes the protected setup so the test chooses the context, as the hosting core does.
class ContextPlugProvider : public PlugProvider {
  public:
    using PlugProvider::PlugProvider;
    bool setUp(FUnknown* context) { return setupPlugin(context); }
};

// Each test calls setUpBundle first; until then stats, module and provider are empty and record()
// has nothing to return.
class PlugProviderTest : public ::testing::Test {
  protected:
    // Loads the bundle, keeps its record open, and sets up its audio class.
    void setUpBundle(const std::string& name) {
        stats = std::make_unique<orvane::fixtures::StatsHandle>(fixtureSharedObject(name));
        ASSERT_STATS_VALID(*stats);
        std::string error;
        module = Module::create(fixtureBundle(name), error);
        ASSERT_TRUE(module) << error;
        const auto classes = module->getFactory().classInfos();
        ASSERT_FALSE(classes.empty());
        // owned() takes over the reference a new object starts with instead of adding one, so
        // clearing provider later really destroys it. The false makes the provider non-global:
        // construction creates nothing, which the next check proves, and setUp does the work.
        provider = owned(new ContextPlugProvider(module->getFactory(), classes[0], false));
        EXPECT_EQ((*stats)->componentInitializes, 0) << "a non-global provider waits";
        ASSERT_TRUE(provider->setUp(&host));
    }

    orvane::fixtures::StatsHandle& record() { return *stats; }

    HostApplication host; // not reference-counted: lives as long as the fixture
    std::unique_ptr<orvane::fixtures::StatsHandle> stats;
    Module::Ptr module;
    // Declared last so that it is destroyed first: the effect is torn down while its module, the
    // record and the host context still exist.
    IPtr<ContextPlugProvider> provider;
};

TEST_F(PlugProviderTest, SeparateControllerIsCreatedConnectedAndSynchronised) {
    setUpBundle("Gain");
    auto component = provider->getComponentPtr();
    auto controller = provider->getControllerPtr();
    ASSERT_TRUE(component);
    ASSERT_TRUE(controller);
    // The two interfaces are different pointer types, so both are cast to their common base before
    // they are compared.
    EXPECT_NE(static_cast<FUnknown*>(component.get()), static_cast<FUnknown*>(controller.get()));

    EXPECT_EQ(record()->componentInitializes, 1);
    EXPECT_EQ(record()->controllerInitializes, 1);
    EXPECT_EQ(record()->connects, 2) << "both sides connect through their proxies";
    // The initial synchronisation: the component's state is read once and handed to the controller
    // once.
    EXPECT_EQ(record()->componentGetStateCalls, 1);
    EXPECT_EQ(record()->controllerSetComponentStateCalls, 1);

    // Messages the component sends reach the controller through the proxies.
    component->setActive(true);
    EXPECT_EQ(record()->controllerMessages, 1);

    // The test holds smart pointers, which release their own references, so there is nothing to
    // hand back here. Null arguments still tear the effect down.
    provider->releasePlugIn(nullptr, nullptr);
    EXPECT_EQ(record()->disconnects, 2);
    EXPECT_EQ(record()->controllerTerminates, 1);
    EXPECT_EQ(record()->componentTerminates, 1);
    EXPECT_FALSE(provider->getControllerPtr());
    // These two references keep the objects alive after termination; the instance count can reach
    // 0 only once both are dropped.
    component = nullptr;
    controller = nullptr;
    EXPECT_EQ(record()->instancesAlive, 0);
}

TEST_F(PlugProviderTest, SingleObjectIsItsOwnController) {
    setUpBundle("SingleObject");
    auto component = provider->getComponentPtr();
    auto controller = provider->getControllerPtr();
    ASSERT_TRUE(component);
    ASSERT_TRUE(controller) << "the unknown controller class must not matter";
    // Asks the component itself for its controller interface; getting the provider's pointer back
    // shows that both are one object.
    FUnknownPtr<IEditController> asController(component);
    EXPECT_EQ(asController.get(), controller.get());
    // The object was already initialised as a component, so it must not be initialised again as a
    // controller, nor connected to itself.
    EXPECT_EQ(record()->controllerInitializes, 0);
    EXPECT_EQ(record()->connects, 0);
    EXPECT_EQ(record()->instancesAlive, 1);

    provider->releasePlugIn(nullptr, nullptr);
    EXPECT_EQ(record()->componentTerminates, 1) << "terminated once, as one object";
    EXPECT_EQ(record()->controllerTerminates, 0);
    component = nullptr;
    controller = nullptr;
    // The interface query added a third reference, which must go as well before the count is read.
    asController = nullptr;
    EXPECT_EQ(record()->instancesAlive, 0);
}

TEST_F(PlugProviderTest, GetComponentAddsAReferenceThatReleasePlugInGivesBack) {
    setUpBundle("Gain");
    // Unlike the Ptr getters, these return raw pointers that each carry an added reference.
    // Passing them to releasePlugIn gives it back, and they must not be used afterwards.
    IComponent* component = provider->getComponent();
    IEditController* controller = provider->getController();
    ASSERT_TRUE(component && controller);
    EXPECT_EQ(provider->getPluginFactory(), module->getFactory().get().get());
    provider->releasePlugIn(component, controller);
    EXPECT_EQ(record()->instancesAlive, 0);
}

TEST_F(PlugProviderTest, DestructionTearsDownLikeRelease) {
    setUpBundle("Gain");
    // Drops the only reference to the provider. No component or controller pointer was taken, so
    // the instances go at once.
    provider = nullptr;
    EXPECT_EQ(record()->disconnects, 2);
    EXPECT_EQ(record()->controllerTerminates, 1);
    EXPECT_EQ(record()->componentTerminates, 1);
    EXPECT_EQ(record()->instancesAlive, 0);
}

TEST(PlugProvider, UnknownClassFailsSetup) {
    std::string error;
    auto module = Module::create(fixtureBundle("Gain"), error);
    ASSERT_TRUE(module) << error;
    // A copy of the class record, so changing its ID leaves the rest of the description as the
    // module gave it.
    auto info = module->getFactory().classInfos()[0];
    info.get().classID = VST3::UID(1, 2, 3, 4);
    HostApplication host;
    auto provider = owned(new ContextPlugProvider(module->getFactory(), info, false));
    EXPECT_FALSE(provider->setUp(&host));
    // A failed setup must not leave a half-made component behind.
    EXPECT_FALSE(provider->getComponentPtr());
}

} // namespace

/*
 * Brings one effect class to life and takes it down again in reverse order. setupPlugin creates
 * and initializes the component, finds or creates its controller, links the two and copies the
 * component's state across; terminatePlugin undoes this. A global provider does the setup in its
 * constructor, any other on the first getComponent call unless setupPlugin has run before.
 * controllerIsSeparate, set during setup, decides whether the halves get connected and whether the
 * controller receives its own terminate call.
 */
#include "public.sdk/source/vst/hosting/plugprovider.h"

#include "pluginterfaces/base/istringresult.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/connectionproxy.h"

#include <iostream>

namespace Steinberg {
namespace Vst {

namespace {
std::ostream& diagnostics() {
    return std::cout;
}
} // namespace

PlugProvider::PlugProvider(const PluginFactory& factory, ClassInfo classInfo, bool plugIsGlobal)
    : factory(factory), classInfo(std::move(classInfo)), plugIsGlobal(plugIsGlobal) {
    // PluginContextFactory must already hold the context here, since it is passed straight to the
    // effect's initialize.
    if (plugIsGlobal)
        setupPlugin(PluginContextFactory::instance().getPluginContext());
}

PlugProvider::~PlugProvider() {
    terminatePlugin();
}

// Retries the setup whenever no component exists, so after releasePlugIn has torn down a
// non-global provider the next call builds a new instance. The result is null if that setup fails.
IComponent* PLUGIN_API PlugProvider::getComponent() {
    if (!component)
        setupPlugin(PluginContextFactory::instance().getPluginContext());
    if (component)
        component->addRef();
    return component;
}

// Unlike getComponent, this never triggers a setup: on a non-global provider it returns null until
// one has run.
IEditController* PLUGIN_API PlugProvider::getController() {
    if (controller)
        controller->addRef();
    return controller;
}

IPluginFactory* PLUGIN_API PlugProvider::getPluginFactory() {
    return factory.get();
}

tresult PLUGIN_API PlugProvider::getComponentUID(FUID& uid) const {
    uid = FUID::fromTUID(classInfo.ID().data());
    return kResultOk;
}

tresult PLUGIN_API PlugProvider::getSubCategories(IStringResult& result) const {
    result.setText(classInfo.subCategoriesString().c_str());
    return kResultOk;
}

// The caller's references go first, then the provider drops its own. For a global provider the
// effect stays up until destruction.
tresult PLUGIN_API PlugProvider::releasePlugIn(IComponent* iComponent,
                                               IEditController* iController) {
    if (iComponent)
        iComponent->release();
    if (iController)
        iController->release();
    if (!plugIsGlobal)
        terminatePlugin();
    return kResultOk;
}

bool PlugProvider::setupPlugin(FUnknown* hostContext) {
    // A second setup would leak the first effect; tear it down first.
    terminatePlugin();

    component = factory.createInstance<IComponent>(classInfo.ID());
    if (!component) {
        diagnostics() << "Failed to create instance of " << classInfo.name() << "!\n";
        return false;
    }
    if (component->initialize(hostContext) != kResultOk) {
        diagnostics() << "Failed to initialize component of " << classInfo.name() << "!\n";
        // A component whose initialize failed is dropped without terminate, which pairs only with
        // a successful initialize.
        component = nullptr;
        return false;
    }

    // Single-object effects answer IEditController themselves; their getControllerClassId may
    // name a class the factory cannot create, so this comes first.
    IEditController* selfController = nullptr;
    if (component->queryInterface(IEditController::iid,
                                  reinterpret_cast<void**>(&selfController)) == kResultTrue &&
        selfController) {
        // queryInterface has already added a reference, so owned adopts it instead of adding
        // another.
        controller = owned(selfController);
        controllerIsSeparate = false;
    } else {
        TUID controllerCID;
        if (component->getControllerClassId(controllerCID) == kResultTrue) {
            controller = factory.createInstance<IEditController>(VST3::UID(controllerCID));
            // A controller that cannot be created is only reported; setup goes on and returns true
            // with controller null.
            if (!controller) {
                diagnostics() << "Failed to create instance of controller of " << classInfo.name()
                              << "!\n";
            } else if (controller->initialize(hostContext) != kResultOk) {
                diagnostics() << "Failed to initialize controller of " << classInfo.name() << "!\n";
                controller = nullptr;
                // The component was initialized successfully earlier, so it needs terminate before
                // it is released.
                component->terminate();
                component = nullptr;
                return false;
            } else {
                controllerIsSeparate = true;
            }
        }
    }

    if (controller) {
        if (controllerIsSeparate)
            connectComponents();

        // Let the controller start from the component's current values.
        // Heap-allocated: the effect may keep a reference to the stream.
        auto stream = owned(new MemoryStream);
        if (component->getState(stream) == kResultTrue) {
            // getState leaves the stream position behind the data it wrote; without the rewind the
            // controller would start reading at the end.
            stream->seek(0, IBStream::kIBSeekSet, nullptr);
            controller->setComponentState(stream);
        }
    }
    return true;
}

bool PlugProvider::connectComponents() {
    if (!component || !controller)
        return false;
    FUnknownPtr<IConnectionPoint> componentPoint(component);
    FUnknownPtr<IConnectionPoint> controllerPoint(controller);
    if (!componentPoint || !controllerPoint)
        return false;

    // Each proxy wraps one half and is connected to the other, so both directions need their own.
    // They are kept as members because disconnectComponents needs them later.
    componentCP = owned(new ConnectionProxy(componentPoint));
    controllerCP = owned(new ConnectionProxy(controllerPoint));
    // Halves without connection points are allowed (they simply do not talk); halves that have
    // them but refuse the link are worth a line.
    if (componentCP->connect(controllerPoint) != kResultTrue ||
        controllerCP->connect(componentPoint) != kResultTrue) {
        diagnostics() << "Failed to connect component and controller of " << classInfo.name()
                      << "!\n";
        return false;
    }
    return true;
}

bool PlugProvider::disconnectComponents() {
    bool disconnected = false;
    if (componentCP)
        disconnected = componentCP->disconnect();
    // disconnect stands left of && so that it runs even when the component side has failed. The
    // result is true only if both succeed, and false when no proxies exist.
    if (controllerCP)
        disconnected = controllerCP->disconnect() && disconnected;
    componentCP = nullptr;
    controllerCP = nullptr;
    return disconnected;
}

// The link is cut while both halves are still initialized, and the pointers are dropped only after
// terminate. Every step checks for null, so a repeated call, such as destruction after
// releasePlugIn, does nothing.
void PlugProvider::terminatePlugin() {
    disconnectComponents();
    // A single-object effect is reached through both pointers; the flag keeps it from being
    // terminated twice.
    if (controller && controllerIsSeparate)
        controller->terminate();
    if (component)
        component->terminate();
    controller = nullptr;
    component = nullptr;
    controllerIsSeparate = false;
}

} // namespace Vst
} // namespace Steinberg

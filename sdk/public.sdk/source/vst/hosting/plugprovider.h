// PlugProvider: creates, connects and tears down the component and edit controller of one
// VST3 class.
#pragma once

#include "base/source/fobject.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsttestplugprovider.h"
#include "public.sdk/source/vst/hosting/module.h"

namespace Steinberg {
namespace Vst {

class ConnectionProxy;

// Setup (setupPlugin):
//  1. create the component from the class id and initialize it with the host context;
//  2. take the edit controller: the component itself when it answers IEditController (a
//     single-object effect), else create the class getControllerClassId names and initialize
//     it with the same context;
//  3. connect component and controller through two ConnectionProxy objects (both ways);
//  4. hand the component's state to the controller (getState, rewind, setComponentState).
// Teardown (releasePlugIn on a non-global provider, or destruction): disconnect, terminate
// the controller when it is a separate object, then the component, and drop both.
//
// Failures are written to standard output as short lines, as the SDK's provider does.
//
// Threads: constructed, set up and released on the thread that loads effects (the settings
// thread, or the main thread for deferred destruction); not safe for concurrent use.
class PlugProvider : public FObject, public ITestPlugProvider2 {
  public:
    using ClassInfo = VST3::Hosting::ClassInfo;
    using PluginFactory = VST3::Hosting::PluginFactory;

    // plugIsGlobal: set the effect up at once with PluginContextFactory's context. Pass false
    // to choose the context later through setupPlugin.
    PlugProvider(const PluginFactory& factory, ClassInfo info, bool plugIsGlobal = true);
    ~PlugProvider() override;

    // ITestPlugProvider: these two ADD a reference the caller gives back with releasePlugIn.
    // Callers that only want to look use getComponentPtr / getControllerPtr.
    IComponent* PLUGIN_API getComponent() SMTG_OVERRIDE;
    IEditController* PLUGIN_API getController() SMTG_OVERRIDE;
    // Releases the references taken above; a non-global provider also tears the effect down.
    tresult PLUGIN_API releasePlugIn(IComponent* component,
                                     IEditController* controller) SMTG_OVERRIDE;
    tresult PLUGIN_API getSubCategories(IStringResult& result) const SMTG_OVERRIDE;
    tresult PLUGIN_API getComponentUID(FUID& uid) const SMTG_OVERRIDE;
    // ITestPlugProvider2: no reference is added.
    IPluginFactory* PLUGIN_API getPluginFactory() SMTG_OVERRIDE;

    IPtr<IComponent> getComponentPtr() const { return component; }
    IPtr<IEditController> getControllerPtr() const { return controller; }

    OBJ_METHODS(PlugProvider, FObject)
    REFCOUNT_METHODS(FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(ITestPlugProvider)
    DEF_INTERFACE(ITestPlugProvider2)
    END_DEFINE_INTERFACES(FObject)

  protected:
    // False when the component cannot be created or initialized, or a separate controller
    // exists but cannot be initialized. A component without any controller still succeeds
    // (getControllerPtr is then null).
    bool setupPlugin(FUnknown* hostContext);
    bool connectComponents();
    bool disconnectComponents();
    void terminatePlugin();

    PluginFactory factory;
    IPtr<IComponent> component;
    IPtr<IEditController> controller;
    ClassInfo classInfo;

    IPtr<ConnectionProxy> componentCP;
    IPtr<ConnectionProxy> controllerCP;

    bool plugIsGlobal;
    // True when the controller is a separate object that needs its own terminate().
    bool controllerIsSeparate{false};
};

// The context global providers hand to their effects. Main thread, set once before use.
class PluginContextFactory {
  public:
    static PluginContextFactory& instance() {
        static PluginContextFactory factory;
        return factory;
    }

    void setPluginContext(FUnknown* obj) { context = obj; }
    FUnknown* getPluginContext() const { return context; }

  private:
    FUnknown* context{nullptr};
};

} // namespace Vst
} // namespace Steinberg

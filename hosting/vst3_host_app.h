#pragma once
// The process-wide VST3 host context: the object every hosted effect gets as its host
// (factory host context and IPluginBase::initialize). It names the host, creates message and
// attribute-list objects and tells which VST3 interfaces the host supports.
#include "hosting/linux_run_loop.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstpluginterfacesupport.h>

#include <memory>
#include <vector>

class VST3HostApp : public Steinberg::Vst::IHostApplication,
                    public Steinberg::Vst::IPlugInterfaceSupport {
  public:
    // Module load entry (any thread). Immutable afterwards, except for the run loop's
    // registrations, which only the main thread touches.
    VST3HostApp();
    virtual ~VST3HostApp();

    VST3HostApp(const VST3HostApp&) = delete;
    VST3HostApp& operator=(const VST3HostApp&) = delete;

    // Any thread. Answers FUnknown/IHostApplication, IPlugInterfaceSupport and, on Linux,
    // Linux::IRunLoop (DPF-built effects assert without it and refuse to attach their editors).
    // No reference is added: effects never govern this object's lifetime.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // Any thread; always 1000.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

    // Any thread. Writes "Orvane Host" as UTF-16 with its terminator.
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    // Any thread. A HostMessage for (IMessage, IMessage), a HostAttributeList for
    // (IAttributeList, IAttributeList), else null and kResultFalse. The caller owns the object.
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid,
                                                 void** obj) override;

    // Any thread. kResultTrue for IComponent, IAudioProcessor, IEditController and
    // IConnectionPoint only.
    Steinberg::tresult PLUGIN_API isPlugInterfaceSupported(const Steinberg::TUID iid) override;

    // The run loop offered to effects (main thread only, see LinuxRunLoop).
    LinuxRunLoop& runLoop() { return linuxRunLoop; }

  private:
    // The interfaces isPlugInterfaceSupported answers for, filled once by the constructor.
    std::vector<Steinberg::FUID> supportedInterfaces;
    LinuxRunLoop linuxRunLoop;
};

// The module's one host context, from the module's load entry to its unload entry.
extern std::unique_ptr<VST3HostApp> hostApp;

// Module load entry (before the filter type is registered). Replaces any previous host
// context.
void createHostApp();

#pragma once
// The SDK's plug provider, set up with a host context of our choosing instead of the SDK's
// global plug-in context: every effect gets the process-wide VST3HostApp.
#include <public.sdk/source/vst/hosting/plugprovider.h>

class TavloPlugProvider : public Steinberg::Vst::PlugProvider {
  public:
    // Settings thread. Always constructed with plugIsGlobal = false, so that the base does not
    // set itself up on its own.
    TavloPlugProvider(const PluginFactory& factory, ClassInfo info, bool plugIsGlobal)
        : PlugProvider(factory, std::move(info), plugIsGlobal) {}
    // Main thread (plug-in teardown) or settings thread (failed load): disconnects and
    // terminates controller and component.
    ~TavloPlugProvider() override = default;

    // Settings thread. Creates and initialises component and controller with hostContext and
    // connects them; false when the effect could not be set up.
    using PlugProvider::setupPlugin;
};

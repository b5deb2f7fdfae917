// A bare IComponent whose audio buses a test describes, for the helpers that only read buses.
#pragma once

#include "pluginterfaces/vst/ivstcomponent.h"

#include <vector>

namespace sdktest {

using namespace Steinberg;
using namespace Steinberg::Vst;

class FakeComponent : public IComponent {
  public:
    // A plain aggregate: {2} is a readable bus of two channels, {2, false} one that is counted by
    // getBusCount but fails in getBusInfo.
    struct Bus {
        int32 channels;
        bool readable = true; // getBusInfo fails when false
    };

    std::vector<Bus> inputs;
    std::vector<Bus> outputs;

    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // Lives on the test's stack.
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }
    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    tresult PLUGIN_API getControllerClassId(TUID) override { return kNotImplemented; }
    tresult PLUGIN_API setIoMode(IoMode) override { return kResultOk; }
    // Only audio buses exist here; for other media types the count is 0, which also makes
    // getBusInfo fail for every index.
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override {
        return type == kAudio ? static_cast<int32>(list(dir).size()) : 0;
    }
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index,
                                  BusInfo& info) override {
        // The range test has to come before list(dir)[index], as the vector's operator does not
        // check its index. On failure info is left untouched.
        if (type != kAudio || index < 0 || index >= getBusCount(type, dir) ||
            !list(dir)[index].readable)
            return kResultFalse;
        info.mediaType = kAudio;
        info.direction = dir;
        info.channelCount = list(dir)[index].channels;
        // The position decides the type: inputs of {2} and {1} give a main bus with two channels
        // at index 0 and an auxiliary bus with one at index 1.
        info.busType = index == 0 ? kMain : kAux;
        return kResultTrue;
    }
    tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override {
        return kNotImplemented;
    }
    tresult PLUGIN_API activateBus(MediaType, BusDirection, int32, TBool) override {
        return kResultOk;
    }
    tresult PLUGIN_API setActive(TBool) override { return kResultOk; }
    tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }

  private:
    // Any direction other than kInput selects the outputs.
    std::vector<Bus>& list(BusDirection dir) { return dir == kInput ? inputs : outputs; }
};

} // namespace sdktest

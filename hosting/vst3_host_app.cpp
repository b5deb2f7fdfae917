/*
 * Provides the host object that effects call back into, kept as one process-wide instance in
 * hostApp. Effects reach its interfaces through queryInterface, which hands out the object itself
 * or its run loop without counting references. Objects from createInstance follow the opposite
 * rule: each is a separate heap object that the caller must release. hostApp is null until
 * createHostApp has run, so that call must precede any use.
 */
#include "hosting/vst3_host_app.h"

#include <public.sdk/source/vst/utility/query_interface.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>
#include <public.sdk/source/vst/utility/stringconvert.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

std::unique_ptr<VST3HostApp> hostApp;

namespace {
constexpr const char* kHostName = "Orvane Host";
}

VST3HostApp::VST3HostApp()
    : supportedInterfaces{IComponent::iid, IAudioProcessor::iid, IEditController::iid,
                          IConnectionPoint::iid} {}

VST3HostApp::~VST3HostApp() = default;

tresult PLUGIN_API VST3HostApp::queryInterface(const TUID iid, void** obj) {
    // FUnknown is a base of both inherited interfaces, so one path has to be chosen; using the
    // same one each time gives effects a stable pointer for identity comparisons.
    auto* host = static_cast<IHostApplication*>(this);
    // Linux addition: there is no system-wide event loop an effect's editor could use, so the
    // host context offers its run loop as well (the editor's frame offers the same object).
    return answerQueryInterface(
        iid, obj,
        {{FUnknown::iid, host},
         {IHostApplication::iid, host},
         {IPlugInterfaceSupport::iid, static_cast<IPlugInterfaceSupport*>(this)},
         {Linux::IRunLoop::iid, static_cast<Linux::IRunLoop*>(&linuxRunLoop)}});
}

tresult PLUGIN_API VST3HostApp::getName(String128 name) {
    if (name == nullptr)
        return kInvalidArgument;
    const std::u16string converted = VST3::StringConvert::convert(std::string(kHostName));
    // String128 has room for 128 UTF-16 units including the terminator, so at most 127 can be
    // copied; the present name takes 11.
    if (converted.size() >= 128)
        return kInternalError;
    std::copy(converted.begin(), converted.end(), name);
    name[converted.size()] = 0;
    return kResultOk;
}

tresult PLUGIN_API VST3HostApp::createInstance(TUID cid, TUID iid, void** obj) {
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr)
        return kResultFalse;
    // Both ids must name the same interface. A mixed pair, such as IMessage with IAttributeList,
    // falls through to kResultFalse with the result already set to null.
    if (FUnknownPrivate::iidEqual(cid, IMessage::iid) &&
        FUnknownPrivate::iidEqual(iid, IMessage::iid)) {
        *obj = static_cast<IMessage*>(new HostMessage());
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(cid, IAttributeList::iid) &&
        FUnknownPrivate::iidEqual(iid, IAttributeList::iid)) {
        *obj = static_cast<IAttributeList*>(new HostAttributeList());
        return kResultOk;
    }
    return kResultFalse;
}

tresult PLUGIN_API VST3HostApp::isPlugInterfaceSupported(const TUID iid) {
    if (iid == nullptr)
        return kResultFalse;
    const FUID wanted = FUID::fromTUID(iid);
    const bool supported = std::find(supportedInterfaces.begin(), supportedInterfaces.end(),
                                     wanted) != supportedInterfaces.end();
    return supported ? kResultTrue : kResultFalse;
}

void createHostApp() {
    // The old context (if any) goes only after the new one is in place.
    std::unique_ptr<VST3HostApp> previous = std::move(hostApp);
    hostApp = std::make_unique<VST3HostApp>();
}

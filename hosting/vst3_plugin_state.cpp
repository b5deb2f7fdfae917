// VST3Plugin::getState / setState: the component and controller state blobs.
#include "hosting/vst3_plugin.h"

#include "threads/thread_role.h"

#include <public.sdk/source/common/memorystream.h>

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Reads what the effect wrote into `stream`: everything up to the stream's position after the
// call (an effect may seek back inside its own state). False when that is nothing.
bool readWrittenBytes(MemoryStream& stream, std::vector<uint8_t>& bytes) {
    int64 length = 0;
    if (stream.tell(&length) != kResultOk || length <= 0)
        return false;
    bytes.resize(static_cast<size_t>(length));
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    int32 numRead = 0;
    stream.read(bytes.data(), static_cast<int32>(length), &numRead);
    bytes.resize(static_cast<size_t>(std::max<int32>(0, numRead)));
    return true;
}

// A fresh stream holding `bytes`, positioned at its start.
IPtr<MemoryStream> streamWith(const std::vector<uint8_t>& bytes) {
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    int32 written = 0;
    stream->write(const_cast<uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

} // namespace

bool VST3Plugin::getState(std::vector<uint8_t>& componentState,
                          std::vector<uint8_t>& controllerState) {
    ORVANE_CHECK_THREAD_EITHER(settings, main);
    const std::lock_guard<std::mutex> lock(stateMutex);
    componentState.clear();
    controllerState.clear();
    if (component == nullptr)
        return false;
    handOverWaitingEdits();
    IPtr<MemoryStream> componentStream = owned(new MemoryStream());
    if (component->getState(componentStream) != kResultOk)
        return false;
    if (!readWrittenBytes(*componentStream, componentState))
        return false;
    if (controller != nullptr) {
        IPtr<MemoryStream> controllerStream = owned(new MemoryStream());
        if (controller->getState(controllerStream) == kResultOk &&
            !readWrittenBytes(*controllerStream, controllerState))
            controllerState.clear();
    }
    return true;
}

bool VST3Plugin::setState(const std::vector<uint8_t>& componentState,
                          const std::vector<uint8_t>& controllerState) {
    ORVANE_CHECK_THREAD_EITHER(settings, main);
    if (component == nullptr || componentState.empty())
        return false;
    const std::lock_guard<std::mutex> lock(stateMutex);
    IPtr<MemoryStream> componentStream = streamWith(componentState);
    const tresult result = component->setState(componentStream);
    if (result == kResultOk && controller != nullptr) {
        // The controller follows the component's restored values, then gets its own state.
        componentStream->seek(0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState(componentStream);
        if (!controllerState.empty())
            controller->setState(streamWith(controllerState));
    }
    // Linked instances run with the leading instance's state.
    for (const std::unique_ptr<VST3Plugin>& follower : linkedInstances)
        follower->setState(componentState, controllerState);
    return result == kResultOk;
}

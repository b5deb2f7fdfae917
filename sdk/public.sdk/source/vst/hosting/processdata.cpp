/*
 * Builds and frees the bus and channel buffer arrays that a component's process call works on.
 * prepare asks the component for its buses and fills inputs and outputs through createBuffers;
 * unprepare and the destructor release them through destroyBuffers. Allocation and release share
 * two remembered facts, the sample size used and whether the sample memory is owned, and both must
 * stay unchanged while buffers exist. With memory that is not owned, the setters point channels at
 * the caller's buffers after prepare.
 */
#include "public.sdk/source/vst/hosting/processdata.h"

#include <cstring>

namespace Steinberg {
namespace Vst {

HostProcessData::~HostProcessData() {
    unprepare();
}

bool HostProcessData::prepare(IComponent& component, int32 bufferSamples,
                              int32 _symbolicSampleSize) {
    // Always rebuilt: bus counts and channel counts can change with every arrangement.
    unprepare();
    // These fields may change only after unprepare, which still needs the old sample size and
    // ownership to free the previous buffers correctly.
    symbolicSampleSize = _symbolicSampleSize;
    allocatedSampleSize = _symbolicSampleSize;
    // With 0 samples the object owns just the pointer arrays, and the setters become usable.
    channelBufferOwner = bufferSamples > 0;
    numInputs = createBuffers(component, inputs, kInput, bufferSamples);
    numOutputs = createBuffers(component, outputs, kOutput, bufferSamples);
    return true;
}

void HostProcessData::unprepare() {
    destroyBuffers(inputs, numInputs);
    destroyBuffers(outputs, numOutputs);
}

// Returns the count that destroyBuffers later needs. For one stereo bus and 512 samples it makes
// one bus entry, an array of 2 channel pointers and 2 zeroed buffers of 512 samples.
int32 HostProcessData::createBuffers(IComponent& component, AudioBusBuffers*& buffers,
                                     BusDirection dir, int32 bufferSamples) {
    const int32 busCount = component.getBusCount(kAudio, dir);
    if (busCount <= 0) {
        buffers = nullptr;
        return 0;
    }
    buffers = new AudioBusBuffers[busCount];
    for (int32 i = 0; i < busCount; ++i) {
        BusInfo info{};
        if (component.getBusInfo(kAudio, dir, i, info) != kResultTrue || info.channelCount <= 0)
            continue;
        AudioBusBuffers& bus = buffers[i];
        bus.numChannels = info.channelCount;
        if (allocatedSampleSize == kSample64) {
            bus.channelBuffers64 = new Sample64*[info.channelCount]();
            for (int32 c = 0; c < info.channelCount && bufferSamples > 0; ++c)
                bus.channelBuffers64[c] = new Sample64[bufferSamples]();
        } else {
            bus.channelBuffers32 = new Sample32*[info.channelCount]();
            for (int32 c = 0; c < info.channelCount && bufferSamples > 0; ++c)
                bus.channelBuffers32[c] = new Sample32[bufferSamples]();
        }
    }
    return busCount;
}

void HostProcessData::destroyBuffers(AudioBusBuffers*& buffers, int32& busCount) {
    if (buffers) {
        for (int32 i = 0; i < busCount; ++i) {
            AudioBusBuffers& bus = buffers[i];
            // channelBuffers32 and channelBuffers64 share storage; the sample size says which.
            if (allocatedSampleSize == kSample64) {
                if (bus.channelBuffers64) {
                    // Without ownership the channel pointers lead to the caller's memory, so only
                    // the pointer array is deleted.
                    if (channelBufferOwner)
                        for (int32 c = 0; c < bus.numChannels; ++c)
                            delete[] bus.channelBuffers64[c];
                    delete[] bus.channelBuffers64;
                }
            } else if (bus.channelBuffers32) {
                if (channelBufferOwner)
                    for (int32 c = 0; c < bus.numChannels; ++c)
                        delete[] bus.channelBuffers32[c];
                delete[] bus.channelBuffers32;
            }
        }
        delete[] buffers;
    }
    // Resetting pointer and count makes a second unprepare do nothing and lets busBuffers reject
    // every index.
    buffers = nullptr;
    busCount = 0;
}

// Any direction other than kInput is looked up among the outputs. An index out of range gives
// null, which the setters treat as nothing to do.
AudioBusBuffers* HostProcessData::busBuffers(BusDirection dir, int32 busIndex) const {
    if (dir == kInput)
        return (busIndex >= 0 && busIndex < numInputs) ? &inputs[busIndex] : nullptr;
    return (busIndex >= 0 && busIndex < numOutputs) ? &outputs[busIndex] : nullptr;
}

// All channels of the bus end up sharing the one buffer; use setChannelBuffer to give each its
// own.
void HostProcessData::setChannelBuffers(BusDirection dir, int32 busIndex, Sample32* sampleBuffer) {
    AudioBusBuffers* bus = busBuffers(dir, busIndex);
    if (channelBufferOwner || !bus || !bus->channelBuffers32)
        return;
    for (int32 c = 0; c < bus->numChannels; ++c)
        bus->channelBuffers32[c] = sampleBuffer;
}

void HostProcessData::setChannelBuffer(BusDirection dir, int32 busIndex, int32 channelIndex,
                                       Sample32* sampleBuffer) {
    AudioBusBuffers* bus = busBuffers(dir, busIndex);
    // The channel index is checked last because the limit comes from the bus, which must be known
    // to exist first.
    if (channelBufferOwner || !bus || !bus->channelBuffers32 || channelIndex < 0 ||
        channelIndex >= bus->numChannels)
        return;
    bus->channelBuffers32[channelIndex] = sampleBuffer;
}

} // namespace Vst
} // namespace Steinberg

// HostProcessData: a ProcessData that owns the audio buffers of every bus of a component.
#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace Steinberg {
namespace Vst {

// prepare() allocates, for every audio input and output bus of the component, one zeroed
// buffer of bufferSamples samples per channel, with the channel count the component's
// BusInfo reports at that moment (so call it after the bus arrangements are settled).
// A bus whose BusInfo cannot be read gets no channels.
//
// Threads: prepare/unprepare/destruction on the thread that loads and unloads the effect
// (settings or main); the audio thread then reads and writes the buffers through the
// ProcessData fields while no prepare/unprepare can run.
class HostProcessData : public ProcessData {
  public:
    HostProcessData() = default;
    virtual ~HostProcessData();
    HostProcessData(const HostProcessData&) = delete;
    HostProcessData& operator=(const HostProcessData&) = delete;

    // symbolicSampleSize: kSample32 or kSample64. With bufferSamples 0 only the channel
    // pointer arrays are made (all null), for callers that set their own buffers.
    bool prepare(IComponent& component, int32 bufferSamples, int32 symbolicSampleSize);
    // Frees every bus and channel buffer; numInputs/numOutputs drop to 0.
    void unprepare();

    // Point channels at caller-owned memory; only allowed after prepare(component, 0, ...),
    // since owned buffers would otherwise be lost.
    void setChannelBuffers(BusDirection dir, int32 busIndex, Sample32* sampleBuffer);
    void setChannelBuffer(BusDirection dir, int32 busIndex, int32 channelIndex,
                          Sample32* sampleBuffer);

  protected:
    int32 createBuffers(IComponent& component, AudioBusBuffers*& buffers, BusDirection dir,
                        int32 bufferSamples);
    void destroyBuffers(AudioBusBuffers*& buffers, int32& busCount);
    AudioBusBuffers* busBuffers(BusDirection dir, int32 busIndex) const;

    bool channelBufferOwner{false};
    // The sample size the buffers were made with; the public symbolicSampleSize field may be
    // changed by the caller, but freeing must follow what was allocated.
    int32 allocatedSampleSize{kSample32};
};

} // namespace Vst
} // namespace Steinberg

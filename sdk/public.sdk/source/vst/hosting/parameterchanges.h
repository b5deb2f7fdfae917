// Host-side parameter change containers: the per-block IParameterChanges handed to
// IAudioProcessor::process, and the lock-free ring that carries changes between the
// controller side and the audio thread.
#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <vector>

namespace Steinberg {
namespace Vst {

// The points of one parameter within one block: one point per sample offset, sorted by
// offset. Used by one thread at a time (the audio thread while a block is built and processed).
class ParameterValueQueue : public IParamValueQueue {
  public:
    explicit ParameterValueQueue(ParamID paramID);
    virtual ~ParameterValueQueue();

    ParamID PLUGIN_API getParameterId() SMTG_OVERRIDE { return paramID; }
    int32 PLUGIN_API getPointCount() SMTG_OVERRIDE;
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) SMTG_OVERRIDE;
    // A point at an offset the queue already holds replaces that point's value; otherwise the
    // point is inserted in offset order. index receives the point's position.
    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) SMTG_OVERRIDE;

    void setParamID(ParamID id) { paramID = id; }
    // Drops the points, keeps the storage.
    void clear();

    DECLARE_FUNKNOWN_METHODS

  protected:
    struct Point {
        ParamValue value;
        int32 sampleOffset;
    };

    ParamID paramID;
    std::vector<Point> values;
};

// The changes of one block, one queue per parameter. Queues stay allocated when the block is
// cleared, so a block with no more parameters than an earlier one allocates nothing.
// Used by one thread at a time (the audio thread).
class ParameterChanges : public IParameterChanges {
  public:
    explicit ParameterChanges(int32 maxParameters = 0);
    virtual ~ParameterChanges();

    // Pre-allocates queues for this many parameters (never shrinks below the queues in use).
    void setMaxParameters(int32 maxParameters);
    // Empties the block: no queue is in use afterwards, all stay allocated.
    void clearQueue() { usedQueueCount = 0; }

    int32 PLUGIN_API getParameterCount() SMTG_OVERRIDE { return usedQueueCount; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) SMTG_OVERRIDE;
    // The queue of parameter pid, taking a free allocated one (or a new one) the first time pid
    // occurs in this block.
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& pid, int32& index) SMTG_OVERRIDE;

    DECLARE_FUNKNOWN_METHODS

  protected:
    using ParameterQueuePtr = IPtr<ParameterValueQueue>;
    std::vector<ParameterQueuePtr> queues;
    int32 usedQueueCount{0};
};

// Single-producer single-consumer ring of parameter changes (id, value, sample offset).
//
// One thread calls addChange / transferChangesFrom (the producer), one other thread calls
// getNextChange / transferChangesTo / removeChanges (the consumer). setMaxParameters runs while
// neither is active. No lock and no allocation after setMaxParameters.
//
// A ring of size n holds n - 1 pending changes. A burst that finds the ring full goes into one
// overflow cell instead, each change replacing the one before: of such a burst only the newest
// change is delivered, after the changes already pending, which arrive untouched. The
// producer keeps writing to the overflow cell until the consumer has drained the ring and
// taken the cell, so delivery order always follows write order. Unlike a spare ring slot that
// only the next addChange publishes, the newest change arrives even when no further change
// follows the burst (the last position of a fast knob movement is never left behind).
class ParameterChangeTransfer {
  public:
    explicit ParameterChangeTransfer(int32 maxParameters = 0);
    virtual ~ParameterChangeTransfer();

    // Reallocates the ring (and forgets pending changes) only when the size differs.
    // Neither producer nor consumer may run meanwhile (settings thread, at load time).
    void setMaxParameters(int32 maxParameters);
    int32 getMaxParameters() const { return size; }

    // Producer. Drops the change when the ring has no storage.
    void addChange(ParamID pid, ParamValue value, int32 sampleOffset);
    // Consumer. False when nothing is pending.
    bool getNextChange(ParamID& pid, ParamValue& value, int32& sampleOffset);

    // Consumer: moves every pending change into dest, in the order written.
    void transferChangesTo(ParameterChanges& dest);
    // Producer: copies every point of every queue of source into the ring.
    void transferChangesFrom(ParameterChanges& source);

    // Consumer: drops every pending change.
    void removeChanges();

  protected:
    struct ParameterChange {
        ParamID id;
        ParamValue value;
        int32 sampleOffset;
    };

    // Overflow cell: a triple buffer, so producer and consumer never touch the same cell.
    // overflowMiddle holds the index of the exchanged cell and overflowFresh when it carries a
    // change the consumer has not taken yet.
    static constexpr uint8 overflowFresh = 0x4;
    static constexpr uint8 overflowIndexMask = 0x3;
    void publishOverflow(const ParameterChange& change); // producer
    bool takeOverflow(ParameterChange& change);          // consumer

    int32 size{0};
    ParameterChange* changes{nullptr};
    std::atomic<int32> readIndex{0};
    std::atomic<int32> writeIndex{0};

    ParameterChange overflowCells[3]{};
    std::atomic<uint8> overflowMiddle{1};
    uint8 overflowBack{0};      // producer's cell
    uint8 overflowFront{2};     // consumer's cell
    bool overflowActive{false}; // producer: the ring was full, changes go to the overflow cell
};

} // namespace Vst
} // namespace Steinberg

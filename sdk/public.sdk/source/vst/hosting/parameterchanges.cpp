/*
 * Gathers the parameter automation of one audio block and carries changes from one thread to
 * another. A producer pushes single changes, or a whole ParameterChanges, into
 * ParameterChangeTransfer; the consumer drains them into its own ParameterChanges, where
 * addParameterData finds the parameter's queue and addPoint sorts the point in by sample offset.
 * usedQueueCount separates the queues of the current block from those kept for reuse. A transfer
 * needs a positive size from its constructor or setMaxParameters first, because without storage it
 * neither accepts nor delivers changes.
 */
#include "public.sdk/source/vst/hosting/parameterchanges.h"

#include <algorithm>

namespace Steinberg {
namespace Vst {

namespace {
// Enough points for a block of ordinary automation without growing on the audio thread.
constexpr size_t reservedPointsPerQueue = 16;
} // namespace

IMPLEMENT_FUNKNOWN_METHODS(ParameterValueQueue, IParamValueQueue, IParamValueQueue::iid)

ParameterValueQueue::ParameterValueQueue(ParamID paramID) : paramID(paramID) {
    FUNKNOWN_CTOR
    values.reserve(reservedPointsPerQueue);
}

ParameterValueQueue::~ParameterValueQueue() {
    FUNKNOWN_DTOR
}

void ParameterValueQueue::clear() {
    values.clear();
}

int32 PLUGIN_API ParameterValueQueue::getPointCount() {
    return static_cast<int32>(values.size());
}

tresult PLUGIN_API ParameterValueQueue::getPoint(int32 index, int32& sampleOffset,
                                                 ParamValue& value) {
    if (index < 0 || index >= static_cast<int32>(values.size()))
        return kResultFalse;
    sampleOffset = values[index].sampleOffset;
    value = values[index].value;
    return kResultTrue;
}

// The scan relies on values being sorted already and stops at the first larger offset. With points
// at 0 and 64, adding 32 stops at index 1 and moves the point at 64 to index 2; an offset beyond
// the last point is appended. An insertion shifts later points, so positions returned by earlier
// calls may no longer match.
tresult PLUGIN_API ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value,
                                                 int32& index) {
    int32 destination = static_cast<int32>(values.size());
    for (int32 i = 0; i < static_cast<int32>(values.size()); ++i) {
        if (values[i].sampleOffset == sampleOffset) {
            values[i].value = value;
            index = i;
            return kResultTrue;
        }
        if (values[i].sampleOffset > sampleOffset) {
            destination = i;
            break;
        }
    }
    values.insert(values.begin() + destination, Point{value, sampleOffset});
    index = destination;
    return kResultTrue;
}

//------------------------------------------------------------------------------------------------

IMPLEMENT_FUNKNOWN_METHODS(ParameterChanges, IParameterChanges, IParameterChanges::iid)

ParameterChanges::ParameterChanges(int32 maxParameters) {
    FUNKNOWN_CTOR
    setMaxParameters(maxParameters);
}

ParameterChanges::~ParameterChanges() {
    FUNKNOWN_DTOR
}

void ParameterChanges::setMaxParameters(int32 maxParameters) {
    if (maxParameters < 0)
        return;
    // Queues in use occupy the front of the vector, so cutting only the tail keeps every one that
    // getParameterData can return. With 5 in use, a request for 2 still leaves 5.
    const auto wanted = static_cast<size_t>(std::max(maxParameters, usedQueueCount));
    while (queues.size() < wanted)
        queues.push_back(owned(new ParameterValueQueue(0xFFFFFFFF)));
    if (queues.size() > wanted)
        queues.resize(wanted);
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= usedQueueCount)
        return nullptr;
    return queues[index];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& pid, int32& index) {
    for (int32 i = 0; i < usedQueueCount; ++i) {
        if (queues[i]->getParameterId() == pid) {
            index = i;
            return queues[i];
        }
    }
    // usedQueueCount never exceeds queues.size(), so the else branch runs only when both are
    // equal, and the pushed queue lands exactly at index usedQueueCount.
    if (usedQueueCount < static_cast<int32>(queues.size())) {
        // clearQueue resets just the count, so a recycled queue still carries the id and points of
        // an earlier block. Both must go before it is handed out.
        queues[usedQueueCount]->setParamID(pid);
        queues[usedQueueCount]->clear();
    } else {
        queues.push_back(owned(new ParameterValueQueue(pid)));
    }
    index = usedQueueCount;
    // The caller gets a plain pointer without an added reference; the vector keeps ownership.
    return queues[usedQueueCount++];
}

//------------------------------------------------------------------------------------------------

ParameterChangeTransfer::ParameterChangeTransfer(int32 maxParameters) {
    setMaxParameters(maxParameters);
}

ParameterChangeTransfer::~ParameterChangeTransfer() {
    delete[] changes;
}

void ParameterChangeTransfer::setMaxParameters(int32 maxParameters) {
    if (maxParameters < 0)
        maxParameters = 0;
    if (maxParameters == size)
        return;
    delete[] changes;
    changes = nullptr;
    size = maxParameters;
    if (size > 0)
        changes = new ParameterChange[size];
    // Indices of the old ring may lie outside the new one.
    readIndex.store(0);
    // Equal indices mean an empty ring.
    writeIndex.store(0);
    // Back, middle and front must always hold three different cell numbers, here 0, 1 and 2. The
    // middle starts without overflowFresh, so nothing counts as pending.
    overflowMiddle.store(1);
    overflowBack = 0;
    overflowFront = 2;
    overflowActive = false;
}

// Fills the producer's private cell, then swaps it with the middle one. From the initial state the
// first call writes cell 0, stores 4 (index 0 plus the fresh bit) and gets cell 1 back; a second
// call before any take writes cell 1, stores 5 and gets cell 0 back, which discards the older
// change.
void ParameterChangeTransfer::publishOverflow(const ParameterChange& change) {
    overflowCells[overflowBack] = change;
    const uint8 previous = overflowMiddle.exchange(static_cast<uint8>(overflowBack | overflowFresh),
                                                   std::memory_order_acq_rel);
    overflowBack = previous & overflowIndexMask;
}

bool ParameterChangeTransfer::takeOverflow(ParameterChange& change) {
    // The release half gives the old front cell back to the producer, and the acquire half makes
    // the contents of the received cell visible before they are read.
    const uint8 previous = overflowMiddle.exchange(overflowFront, std::memory_order_acq_rel);
    overflowFront = previous & overflowIndexMask;
    if ((previous & overflowFresh) == 0)
        return false;
    change = overflowCells[overflowFront];
    return true;
}

void ParameterChangeTransfer::addChange(ParamID pid, ParamValue value, int32 sampleOffset) {
    if (!changes)
        return;
    const ParameterChange change{pid, value, sampleOffset};
    if (overflowActive) {
        // Until the consumer has taken the overflow cell, newer changes must not overtake it
        // through the ring.
        if (overflowMiddle.load(std::memory_order_acquire) & overflowFresh) {
            publishOverflow(change);
            return;
        }
        overflowActive = false;
    }
    // Only the producer moves writeIndex, so a relaxed read of it is current.
    const int32 write = writeIndex.load(std::memory_order_relaxed);
    int32 next = write + 1;
    if (next >= size)
        next = 0;
    // One slot stays unused so that a full ring differs from an empty one. With size 4, readIndex
    // 0 and writeIndex 3, next wraps to 0 and the ring is full with 3 changes. The acquire pairs
    // with the consumer's release, so a slot is reused only after it has been read.
    if (next == readIndex.load(std::memory_order_acquire)) {
        overflowActive = true;
        publishOverflow(change);
        return;
    }
    // The slot at writeIndex is not readable by the consumer until writeIndex moves past it.
    changes[write] = change;
    // The release makes the slot's contents visible to a consumer that sees the new index, so this
    // store must follow the write.
    writeIndex.store(next, std::memory_order_release);
}

bool ParameterChangeTransfer::getNextChange(ParamID& pid, ParamValue& value, int32& sampleOffset) {
    if (!changes)
        return false;
    // Read the overflow state before the ring: ring entries written before the overflow cell
    // was filled are then visible below and go first, and while the cell is fresh the producer
    // adds nothing to the ring.
    const bool overflowPending =
        (overflowMiddle.load(std::memory_order_acquire) & overflowFresh) != 0;
    const int32 read = readIndex.load(std::memory_order_relaxed);
    if (read != writeIndex.load(std::memory_order_acquire)) {
        const ParameterChange& change = changes[read];
        pid = change.id;
        value = change.value;
        sampleOffset = change.sampleOffset;
        int32 next = read + 1;
        if (next >= size)
            next = 0;
        // Advancing readIndex lets the producer overwrite the slot, so the fields have to be
        // copied out before this store.
        readIndex.store(next, std::memory_order_release);
        return true;
    }
    ParameterChange change;
    if (!overflowPending || !takeOverflow(change))
        return false;
    pid = change.id;
    value = change.value;
    sampleOffset = change.sampleOffset;
    return true;
}

void ParameterChangeTransfer::removeChanges() {
    if (!changes)
        return;
    // As in getNextChange, the flag is read before the ring. A change that reaches the overflow
    // cell after this read is kept for the next call.
    const bool overflowPending =
        (overflowMiddle.load(std::memory_order_acquire) & overflowFresh) != 0;
    readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
    ParameterChange dropped;
    if (overflowPending)
        takeOverflow(dropped);
}

// Changes arrive in write order, so when two share a parameter and an offset, addPoint leaves the
// later value in place.
void ParameterChangeTransfer::transferChangesTo(ParameterChanges& dest) {
    ParamID pid;
    ParamValue value;
    int32 sampleOffset;
    while (getNextChange(pid, value, sampleOffset)) {
        int32 index = 0;
        if (IParamValueQueue* queue = dest.addParameterData(pid, index))
            queue->addPoint(sampleOffset, value, index);
    }
}

// Walks queue by queue, so changes are ordered by offset within a parameter but not across
// parameters. Each point takes its own ring entry: 3 queues of 4 points need 12 free entries.
void ParameterChangeTransfer::transferChangesFrom(ParameterChanges& source) {
    const int32 count = source.getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        IParamValueQueue* queue = source.getParameterData(i);
        if (!queue)
            continue;
        const ParamID pid = queue->getParameterId();
        const int32 points = queue->getPointCount();
        for (int32 j = 0; j < points; ++j) {
            int32 sampleOffset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(j, sampleOffset, value) == kResultTrue)
                addChange(pid, value, sampleOffset);
        }
    }
}

} // namespace Vst
} // namespace Steinberg

/*
 * Carries the latest value of each parameter from editing threads to the audio block without
 * locks. Setup gives the listed ids dense slots, and a sorted table turns an id back into its
 * slot. A write stores the value, then marks the slot's bit and the summary bit above it; the take
 * walks the same two levels downwards, clearing marks before reading values. Setup replaces the
 * arrays that both sides index, so it has to finish before either starts.
 */
#include "hosting/parameter_value_slots.h"

#include <public.sdk/source/vst/hosting/parameterchanges.h>

#include <algorithm>
#include <unordered_set>

using namespace Steinberg;
using namespace Steinberg::Vst;

static_assert(std::atomic<double>::is_always_lock_free, "the audio thread reads values lock-free");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the dirty bitmap is lock-free");

void ParameterValueSlots::assign(const std::vector<Parameter>& parameters) {
    ids.clear();
    slotsById.clear();
    std::unordered_set<ParamID> listed;
    // Program-change parameters first, each group in the controller's order.
    for (const bool programChange : {true, false}) {
        // The flag is tested before the insert, so a pass records only ids of its own group. With
        // the tests swapped, the first pass would record the ordinary ids too and the second would
        // skip them all.
        for (const Parameter& parameter : parameters) {
            if (parameter.programChange != programChange || !listed.insert(parameter.id).second)
                continue;
            slotsById.emplace_back(parameter.id, static_cast<int32_t>(ids.size()));
            ids.push_back(parameter.id);
        }
    }
    std::sort(slotsById.begin(), slotsById.end());

    const auto count = static_cast<uint32_t>(ids.size());
    // Both counts round up: 65 parameters need 2 dirty words and 1 summary word, and none need 0,
    // which leaves every loop over them empty.
    dirtyWordCount = (count + kBitsPerWord - 1) / kBitsPerWord;
    summaryWordCount = (dirtyWordCount + kBitsPerWord - 1) / kBitsPerWord;
    values = std::make_unique<std::atomic<double>[]>(count);
    dirtySlots = std::make_unique<std::atomic<uint64_t>[]>(dirtyWordCount);
    dirtyWords = std::make_unique<std::atomic<uint64_t>[]>(summaryWordCount);
    for (uint32_t i = 0; i < count; ++i)
        values[i].store(0.0, std::memory_order_relaxed);
    for (uint32_t i = 0; i < dirtyWordCount; ++i)
        dirtySlots[i].store(0, std::memory_order_relaxed);
    for (uint32_t i = 0; i < summaryWordCount; ++i)
        dirtyWords[i].store(0, std::memory_order_relaxed);
}

void ParameterValueSlots::assignFrom(IEditController& controller) {
    std::vector<Parameter> parameters;
    const int32 count = controller.getParameterCount();
    // A negative count is clamped, as the cast would turn it into a huge reservation.
    parameters.reserve(static_cast<size_t>(std::max<int32>(0, count)));
    for (int32 index = 0; index < count; ++index) {
        ParameterInfo info{};
        // An entry the controller fails to describe gets no slot, so writes to it return false.
        if (controller.getParameterInfo(index, info) != kResultOk)
            continue;
        parameters.push_back({info.id, (info.flags & ParameterInfo::kIsProgramChange) != 0});
    }
    assign(parameters);
}

int32_t ParameterValueSlots::slotOf(ParamID id) const {
    const auto found = std::lower_bound(slotsById.begin(), slotsById.end(), id,
                                        [](const std::pair<ParamID, int32_t>& entry,
                                           ParamID wanted) { return entry.first < wanted; });
    // The search stops at the first id not below the wanted one, which may be a larger id, hence
    // the equality test.
    return found != slotsById.end() && found->first == id ? found->second : -1;
}

bool ParameterValueSlots::write(ParamID id, ParamValue value) {
    const int32_t slot = slotOf(id);
    if (slot < 0)
        return false;
    const auto index = static_cast<uint32_t>(slot);
    const uint32_t word = index / kBitsPerWord;
    // Value, then its dirty bit, then the word's summary bit, each published by the next: a
    // reader that sees a bit sees the value written before it (or a newer one). A reader that
    // clears the summary between our two bit writes finds the summary bit set again next
    // block, so a written value is always taken.
    values[index].store(value, std::memory_order_relaxed);
    // Slot 70, for example, sets bit 6 of dirty word 1, then bit 1 of summary word 0.
    dirtySlots[word].fetch_or(uint64_t{1} << (index % kBitsPerWord), std::memory_order_release);
    dirtyWords[word / kBitsPerWord].fetch_or(uint64_t{1} << (word % kBitsPerWord),
                                             std::memory_order_release);
    return true;
}

void ParameterValueSlots::markWaiting(ParamID id) {
    const int32_t slot = slotOf(id);
    if (slot < 0)
        return;
    const auto index = static_cast<uint32_t>(slot);
    const uint32_t word = index / kBitsPerWord;
    // The value is left alone, so a newer write is not undone; the bits go in the same order as in
    // write().
    dirtySlots[word].fetch_or(uint64_t{1} << (index % kBitsPerWord), std::memory_order_release);
    dirtyWords[word / kBitsPerWord].fetch_or(uint64_t{1} << (word % kBitsPerWord),
                                             std::memory_order_release);
}

// Reads the summary level only. A summary bit can outlast its slot bits when a take falls between
// a writer's two bit writes, so true may be followed by an empty take.
bool ParameterValueSlots::anyWaiting() const {
    for (uint32_t summary = 0; summary < summaryWordCount; ++summary)
        if (dirtyWords[summary].load(std::memory_order_acquire) != 0)
            return true;
    return false;
}

void ParameterValueSlots::takeInto(ParameterChanges& block) {
    for (uint32_t summary = 0; summary < summaryWordCount; ++summary) {
        // A plain load spares unchanged words the costlier exchange.
        if (dirtyWords[summary].load(std::memory_order_relaxed) == 0)
            continue;
        // The summary is cleared before the slot bits are read, the reverse of the writers' order.
        // Cleared afterwards, it could wipe a mark set meanwhile and strand that slot's bit.
        uint64_t words = dirtyWords[summary].exchange(0, std::memory_order_acquire);
        while (words != 0) {
            // Lowest bit first gives ascending slots, which puts program changes ahead; the loop
            // condition keeps zero, undefined for this builtin, away from it.
            const auto wordBit = static_cast<uint32_t>(__builtin_ctzll(words));
            words &= words - 1;
            const uint32_t word = summary * kBitsPerWord + wordBit;
            uint64_t slotBits = dirtySlots[word].exchange(0, std::memory_order_acquire);
            while (slotBits != 0) {
                const auto slotBit = static_cast<uint32_t>(__builtin_ctzll(slotBits));
                slotBits &= slotBits - 1;
                const uint32_t slot = word * kBitsPerWord + slotBit;
                // Read after the bit is cleared: a write landing in between may be delivered
                // twice, but is not lost.
                const ParamValue value = values[slot].load(std::memory_order_relaxed);
                int32 index = 0;
                if (IParamValueQueue* queue = block.addParameterData(ids[slot], index))
                    queue->addPoint(0, value, index);
            }
        }
    }
}

#pragma once
// The host-to-processor path of parameter values: one slot per parameter holding its latest
// value, plus a two-level dirty bitmap. Any number of edits of a parameter between two blocks
// leave one value, the last; edits of different parameters all arrive. Nothing is dropped,
// however many edits come and whether or not the audio thread runs meanwhile (a paused source,
// skipped blocks).
//
// Writers: the threads that edit (the Qt main thread: the effect's editor, the property sheet,
// refreshes after restartComponent; the settings thread before the instance is published).
// Several writers may write at once. Reader: the audio thread, one block at a time. Neither
// side locks or allocates; the reader's cost per block is the number of changed parameters
// plus one summary word per 4096 parameters.
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Steinberg::Vst {
class ParameterChanges;
}

class ParameterValueSlots {
  public:
    // One parameter as the controller lists it.
    struct Parameter {
        Steinberg::Vst::ParamID id = 0;
        // The parameter carries kIsProgramChange: it goes first in a block, so that the
        // program it selects does not override edits of other parameters made after it.
        bool programChange = false;
    };

    ParameterValueSlots() = default;
    ParameterValueSlots(const ParameterValueSlots&) = delete;
    ParameterValueSlots& operator=(const ParameterValueSlots&) = delete;

    // Settings thread, at load, while no writer and no reader runs. One slot per listed
    // parameter; a second listing of an id is ignored. Forgets pending values.
    void assign(const std::vector<Parameter>& parameters);
    // Settings thread, at load: the controller's parameter list (ids and program-change flags).
    void assignFrom(Steinberg::Vst::IEditController& controller);

    // Any writer thread. The latest value of `id` for the next block. False (and nothing kept)
    // for an id the controller did not list.
    bool write(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);

    // Audio thread: adds one point at offset 0 per parameter written since the previous take,
    // holding its latest value; program-change parameters first. Clears what it took.
    void takeInto(Steinberg::Vst::ParameterChanges& block);

    // The reader, or a thread that holds the reader out: the slot of `id` is to be taken again
    // with its value (the latest written, which a writer may have replaced meanwhile), as
    // when the block that carried it was refused.
    void markWaiting(Steinberg::Vst::ParamID id);
    // Any thread: some value was written that the reader has not taken yet.
    bool anyWaiting() const;

    // Any thread: the number of slots.
    int32_t size() const { return static_cast<int32_t>(ids.size()); }

  private:
    static constexpr uint32_t kBitsPerWord = 64;

    // Slot of `id`, or -1: a binary search of the sorted (id, slot) pairs.
    int32_t slotOf(Steinberg::Vst::ParamID id) const;

    // Slot -> parameter id; program-change parameters hold the lowest slots.
    std::vector<Steinberg::Vst::ParamID> ids;
    // Sorted by id, for the writers' lookup.
    std::vector<std::pair<Steinberg::Vst::ParamID, int32_t>> slotsById;
    // The latest value of each slot.
    std::unique_ptr<std::atomic<double>[]> values;
    // Bit s of word s / 64: slot s was written since the reader last took it.
    std::unique_ptr<std::atomic<uint64_t>[]> dirtySlots;
    // Bit w of summary word w / 64: dirty word w may have bits set.
    std::unique_ptr<std::atomic<uint64_t>[]> dirtyWords;
    uint32_t dirtyWordCount = 0;
    uint32_t summaryWordCount = 0;
};

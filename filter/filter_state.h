#pragma once
// Where a vst3_filter stands with its selection: the one state that the audio path, the
// side-chain, the property sheet and the queries read. The settings thread moves it (create,
// update, destroy); every other thread only loads it. The moves below are the only ones made.
#include <cstdint>

enum class FilterState : uint8_t {
    // Nothing runs and audio passes through: no selection is applied yet, the selection was
    // cleared, or the effect was dropped. -> loading when update applies a selection.
    idle,
    // update is loading the selection's effect; audio passes through. Held by that one update:
    // another that finds it here refuses its load. -> running, -> loadFailed.
    loading,
    // The selection is applied: its effect is published and processing, or there was no bundle
    // path to load from (audio then passes through). -> idle when the effect is dropped (the
    // selection changes or is cleared, the filter is destroyed).
    running,
    // The selection's effect did not load; audio passes through and the sheet shows the
    // failure. The same selection is not loaded again: only another selection leaves this
    // state (-> loading).
    loadFailed,
};

#pragma once
// The per-filter-instance record of vst3_filter. Allocated by vst3Create, freed by
// vst3Destroy once the effect (if any) has been destroyed on the main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <tavlo/tavlo.h>

#include "filter/audio_side_view.h"
#include "filter/filter_state.h"
#include "filter/refused_state.h"
#include "filter/sidechain_queue.h"

class VST3Plugin;

struct Vst3AudioData {
    tavlo_source_t* source = nullptr; // the filter's own source (name for log lines, parent)

    // The loaded effect. Only ever touched with std::atomic_load / atomic_store /
    // atomic_exchange; every callback but the audio ones works on its own copy. The deleter
    // calls deleteLater().
    std::shared_ptr<VST3Plugin> plugin;
    // The effect and the side-chain converter as the audio callbacks see them (published
    // there after every change of `plugin` and `sidechainResampler`).
    AudioSideView audioSide;

    std::string vst3Id;   // "vst3_plugin" value last applied (settings thread)
    std::string vst3Path; // bundle path of the effect (settings thread)
    std::string vst3Name; // display name of the effect (settings thread)
    // Other threads read none of the three strings: they see !vst3Id.empty() here (written by
    // the settings thread with vst3Id) and the loaded effect's own class id and name.
    std::atomic<bool> selectionSet{false};
    // The stored state the effect refused at restore, saved back while it stands (settings
    // thread).
    std::optional<RefusedState> refusedState;

    // Host audio format, fixed at create.
    uint32_t sampleRate = 48000;
    uint64_t blockFrames = 480; // sampleRate * 10 / 1000: one 10 ms block
    // Length of the work blocks: the 10 ms block, or an effect's longer fixed block
    // (hosting/fixed_block_effects.h).
    uint64_t workBlockFrames = 480;
    uint64_t channels = 2; // at most TAVLO_MAX_AUDIO_CHANNELS
    enum tavlo_speaker_layout speakers = TAVLO_SPEAKERS_STEREO;

    // Audio path state (audio thread, besides create and destroy).
    uint64_t lastTimestamp = 0;
    uint64_t timestampOffsetNs = 10000000; // returned packets are stamped 10 ms earlier
    tavlo_ring pendingPackets{};           // PendingPacket records, oldest first
    tavlo_ring inputFifo[TAVLO_MAX_AUDIO_CHANNELS]{};
    tavlo_ring outputFifo[TAVLO_MAX_AUDIO_CHANNELS]{};
    // The side-chain's audio from its capture (the side-chain source's audio thread).
    SidechainQueue sidechainQueue;
    float* inputBlock[TAVLO_MAX_AUDIO_CHANNELS]{};
    float* sidechainBlock[TAVLO_MAX_AUDIO_CHANNELS]{};
    tavlo_audio_data output{};
    tavlo_float_array outputStorage{};

    // Where the filter stands with its selection (filter/filter_state.h). Settings thread
    // writes; any thread reads.
    std::atomic<FilterState> state{FilterState::idle};
    // Any thread: the effect runs on the audio (anything else passes audio through).
    bool isRunning() const { return state.load() == FilterState::running; }
    // Any thread: the selection's effect did not load.
    bool hasFailedLoad() const { return state.load() == FilterState::loadFailed; }
    // Settings thread: running -> idle (the effect is dropped); any other state stays.
    void stopRunning() {
        FilterState running = FilterState::running;
        state.compare_exchange_strong(running, FilterState::idle);
    }

    // Flags independent of the state: what the running effect offers and what the side-chain
    // setting asks. Settings thread writes (plain atomic stores); any thread reads.
    std::atomic<bool> sidechainSupported{false}; // the effect has a mono or stereo side-chain
    std::atomic<bool> sidechainActive{false};    // the side-chain setting is applied
    std::atomic<bool> noView{true};              // the effect has no usable editor view
    // With a failed load: the reason the scan recorded for giving the bundle up, when that is
    // why it was not loaded (update stores, the property sheet reads; atomic shared-pointer
    // access only).
    std::shared_ptr<const std::string> givenUpText;
    // Blocks whose process() call failed (audio thread counts, the query reads).
    std::atomic<uint64_t> failedBlocks{0};

    // Side-chain source (video thread attaches, update detaches); sidechainSettingsMutex.
    tavlo_weak_source_t* sidechainSource = nullptr;
    std::string sidechainName;
    uint64_t sidechainLastAttempt = 0;
    // Channel-layout converter for side-chain audio, owned here; atomic shared-pointer access
    // only, audioSide for the audio thread.
    std::shared_ptr<tavlo_resampler_t> sidechainResampler;
    // The running effect's side-chain bus channels (0: none, else 1 or 2), for the capture
    // callback too; settings thread writes.
    std::atomic<int32_t> sidechainChannels{0};
    uint64_t sidechainLastTimestamp = 0; // capture callback

    std::mutex sidechainSettingsMutex; // sidechainName, sidechainSource, sidechainLastAttempt
};

// One record of pendingPackets.
struct PendingPacket {
    uint32_t frames;
    uint64_t timestamp;
};

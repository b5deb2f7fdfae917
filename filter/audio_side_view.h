#pragma once
// What the audio callbacks of a filter use of the threads that change it, the effect and the
// side-chain's layout converter, without a lock and without a reference count: the audio
// thread reads each of two plain pointers inside an AudioGate of its own; the settings and
// video threads change a pointer only with its gate closed, and return once no audio callback
// can still be using the previous one. The owners (the record's shared pointers) may then let
// it go, so the audio thread never holds the last reference to an effect (whose destruction
// would run there) nor takes the lock a shared pointer's atomic load takes.
//
// While a gate is closed (a few microseconds): a packet passes through dry, as with no effect
// (the effect changes only at a load or an unload, when the filter is not running anyway); a
// block takes the side-chain's first channels unconverted (the converter changes when a
// side-chain is attached, which may happen while audio runs).
#include <mutex>

#include <tavlo/audio.h>

#include "hosting/audio_gate.h"

class VST3Plugin;

class AudioSideView {
  public:
    // Settings thread (create): both gates open, with neither pointer set.
    AudioSideView() {
        pluginGate_.openDoor();
        resamplerGate_.openDoor();
    }

    // Settings thread (load, unload, destroy): from now on the audio thread runs `plugin`
    // (null: none). The caller keeps the previous effect alive until this returns.
    void publishPlugin(VST3Plugin* plugin);
    // Video thread (attach) or settings thread (detach, unload, destroy): the converter of
    // the side-chain's layout (null: none), with the same promise.
    void publishResampler(tavlo_resampler_t* resampler);

    // The filter's audio thread, for the length of one packet.
    class Use {
      public:
        explicit Use(AudioSideView& view)
            : view_(view), withPlugin_(view.pluginGate_.tryEnter()),
              withResampler_(view.resamplerGate_.tryEnter()) {}
        ~Use() {
            if (withPlugin_)
                view_.pluginGate_.leave();
            if (withResampler_)
                view_.resamplerGate_.leave();
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        // Null while the gate is closed.
        VST3Plugin* plugin() const { return withPlugin_ ? view_.plugin_ : nullptr; }
        tavlo_resampler_t* resampler() const { return withResampler_ ? view_.resampler_ : nullptr; }

      private:
        AudioSideView& view_;
        const bool withPlugin_;
        const bool withResampler_;
    };

  private:
    AudioGate pluginGate_;
    AudioGate resamplerGate_;
    std::mutex closers_;           // the settings and video threads take turns at closing the gates
    VST3Plugin* plugin_ = nullptr; // written with pluginGate_ closed
    tavlo_resampler_t* resampler_ = nullptr; // written with resamplerGate_ closed
};

#pragma once
// What the audio callbacks of a filter use of the threads that change it, the effect and the
// side-chain's layout converter, without a lock and without a reference count: the audio
// thread reads two plain pointers inside an AudioGate; the settings and video threads change
// them only with that gate closed, and return once no audio callback can still be using the
// previous ones. The owners (the record's shared pointers) may then let those go, so the
// audio thread never holds the last reference to an effect (whose destruction would run
// there) nor takes the lock a shared pointer's atomic load takes.
//
// A packet that comes while the gate is closed (a few microseconds, at a load, an unload or a
// side-chain attach) passes through dry, as it does with no effect loaded.
#include <mutex>

#include <tavlo/audio.h>

#include "hosting/audio_gate.h"

class VST3Plugin;

class AudioSideView {
  public:
    // Settings thread (create): the gate opens, with neither pointer set.
    AudioSideView() { gate_.openDoor(); }

    // Settings thread (load, unload, destroy): from now on the audio thread runs `plugin`
    // (null: none). The caller keeps the previous effect alive until this returns.
    void publishPlugin(VST3Plugin* plugin);
    // Video thread (attach) or settings thread (detach, unload, destroy): the converter of
    // the side-chain's layout (null: none), with the same promise.
    void publishResampler(tavlo_resampler_t* resampler);

    // The filter's audio thread, for the length of one packet.
    class Use {
      public:
        explicit Use(AudioSideView& view) : view_(view), inside_(view.gate_.tryEnter()) {}
        ~Use() {
            if (inside_)
                view_.gate_.leave();
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        // Null while the gate is closed.
        VST3Plugin* plugin() const { return inside_ ? view_.plugin_ : nullptr; }
        tavlo_resampler_t* resampler() const { return inside_ ? view_.resampler_ : nullptr; }

      private:
        AudioSideView& view_;
        const bool inside_;
    };

  private:
    AudioGate gate_;
    std::mutex closers_;           // the settings and video threads take turns at closing the gate
    VST3Plugin* plugin_ = nullptr; // written with the gate closed
    tavlo_resampler_t* resampler_ = nullptr; // written with the gate closed
};

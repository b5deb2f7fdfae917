#pragma once
// Mapping of the host's speaker layout to the VST3 speaker arrangement asked of an effect's
// main buses.
#include <pluginterfaces/vst/vsttypes.h>
#include <tavlo/audio.h>

namespace orvane {
// VST3 speaker bits used by the host layouts.
constexpr Steinberg::Vst::SpeakerArrangement kSpeakerMono = 0x80000;
constexpr Steinberg::Vst::SpeakerArrangement kSpeakerStereo = 0x3;
} // namespace orvane

// Any thread (pure function). Layouts without a VST3 counterpart, TAVLO_SPEAKERS_UNKNOWN
// included, give 0 (no speakers).
Steinberg::Vst::SpeakerArrangement speakerArrangementFor(enum tavlo_speaker_layout layout);

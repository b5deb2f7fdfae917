#pragma once
// Mapping of the host's speaker layout to the VST3 speaker arrangement asked of an effect's
// main buses.
#include <pluginterfaces/vst/vstspeaker.h>
#include <pluginterfaces/vst/vsttypes.h>
#include <tavlo/audio.h>

namespace orvane {
// The arrangements of a side-chain bus, by the SDK's names.
constexpr Steinberg::Vst::SpeakerArrangement kSpeakerMono = Steinberg::Vst::SpeakerArr::kMono;
constexpr Steinberg::Vst::SpeakerArrangement kSpeakerStereo = Steinberg::Vst::SpeakerArr::kStereo;
} // namespace orvane

// Any thread (pure function). Layouts without a VST3 counterpart, TAVLO_SPEAKERS_UNKNOWN
// included, give 0 (no speakers).
Steinberg::Vst::SpeakerArrangement speakerArrangementFor(enum tavlo_speaker_layout layout);

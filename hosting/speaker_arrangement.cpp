#include "hosting/speaker_arrangement.h"

using namespace Steinberg::Vst;

SpeakerArrangement speakerArrangementFor(enum tavlo_speaker_layout layout) {
    // Switch on the raw value: 7 is a gap in the host's enumeration and must map to 0 as well.
    switch (static_cast<int>(layout)) {
    case TAVLO_SPEAKERS_MONO:
        return SpeakerArr::kMono; // M
    case TAVLO_SPEAKERS_STEREO:
        return SpeakerArr::kStereo; // L R
    case TAVLO_SPEAKERS_2POINT1:
        return SpeakerArr::kStereo | kSpeakerLfe; // L R LFE
    case TAVLO_SPEAKERS_4POINT0:
        return SpeakerArr::k40Music; // L R Ls Rs
    case TAVLO_SPEAKERS_4POINT1:
        return SpeakerArr::k41Music; // L R LFE Ls Rs
    case TAVLO_SPEAKERS_5POINT1:
        return SpeakerArr::k51; // L R C LFE Ls Rs
    case TAVLO_SPEAKERS_7POINT1:
        return SpeakerArr::k71Music; // L R C LFE Ls Rs Sl Sr
    default:
        return 0;
    }
}

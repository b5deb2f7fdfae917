#include "hosting/speaker_arrangement.h"

Steinberg::Vst::SpeakerArrangement speakerArrangementFor(enum tavlo_speaker_layout layout) {
    // Switch on the raw value: 7 is a gap in the host's enumeration and must map to 0 as well.
    switch (static_cast<int>(layout)) {
    case TAVLO_SPEAKERS_MONO:
        return 0x80000; // M
    case TAVLO_SPEAKERS_STEREO:
        return 0x3; // L R
    case TAVLO_SPEAKERS_2POINT1:
        return 0xB; // L R LFE
    case TAVLO_SPEAKERS_4POINT0:
        return 0x33; // L R Ls Rs
    case TAVLO_SPEAKERS_4POINT1:
        return 0x3B; // L R LFE Ls Rs
    case TAVLO_SPEAKERS_5POINT1:
        return 0x3F; // L R C LFE Ls Rs
    case TAVLO_SPEAKERS_7POINT1:
        return 0x63F; // L R C LFE Ls Rs Sl Sr
    default:
        return 0;
    }
}

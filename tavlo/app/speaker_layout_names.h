#pragma once
// The layout names of the command line ("mono", "stereo", "2.1", ... "7.1"). Any thread.
#include <string>

#include <tavlo/audio.h>

// TAVLO_SPEAKERS_UNKNOWN for a name that is not one of ours.
tavlo_speaker_layout speakerLayoutFromName(const std::string& name);
// "unknown" for a layout without a name.
std::string speakerLayoutName(tavlo_speaker_layout layout);
// The names, for help and error texts: "mono|stereo|2.1|4.0|4.1|5.1|7.1".
std::string speakerLayoutNameList();

#pragma once
// A mono effect on a stereo (or wider) track: one instance per channel, linked. The first
// instance leads: the filter publishes it, its editor is the one the user sees, its state is
// the one saved; the others are owned by it and follow it (VST3Plugin::linkInstance).
#include <cstdint>
#include <memory>
#include <string>

struct Vst3AudioData;
class VST3Plugin;

// Settings thread. Loads `channels` instances of the class at a mono arrangement and links
// them to the first; logs "[VST3 Plugin:] <name> runs as N linked mono instances". Null when
// any instance fails to load (the effect takes no mono either); every instance is gone then.
std::unique_ptr<VST3Plugin> loadLinkedMonoInstances(Vst3AudioData* owner,
                                                    const std::string& classId,
                                                    const std::string& bundlePath,
                                                    int32_t sampleRate, int32_t maxBlockSize,
                                                    int32_t channels);

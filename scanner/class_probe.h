#pragma once
// What a host needs to know about an audio class before it loads it, learnt by instantiating
// the class once. Runs bundle code, so only in a loader child (isolated_load.h), on its only
// thread. Exceptions of the bundle's code are not caught here.
#include <string>

#include "discovery/effect_traits.h"
#include "public.sdk/source/vst/hosting/module.h"

// The sample rate the latency is asked at.
inline constexpr double kProbeSampleRate = 48000.0;

// More classes than this in one bundle are listed, but only the first ones are instantiated:
// listing costs no per-class load, and a hostile bundle cannot keep its child busy past its
// time limit one class at a time.
inline constexpr size_t kMaxProbedClasses = 64;

// Sets up the class (component and controller, with a host context of the probe's own),
// negotiates its main buses at every host layout as the filter does, reads its side-chain,
// latency at 48 kHz, editor, parameter and program counts, and tears it down again. A class
// that cannot be set up gives traits with probeError set.
EffectTraits probeAudioClass(const VST3::Hosting::PluginFactory& factory,
                             const VST3::Hosting::ClassInfo& classInfo,
                             const std::string& classIdText);

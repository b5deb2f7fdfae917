#pragma once
// Turns one bundle into entries of the result list: from its module information when that is
// usable (no bundle code runs), else by loading the bundle and asking its factory.
// Everything here runs on the scanner's thread; loadModuleClasses runs bundle code and is
// therefore only called in a loader child (isolated_load.h). Exceptions raised by a bundle's
// code are not caught here: they reach the child's guard, which gives the bundle up.
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "discovery/plugin_list_file.h"
#include "scanner/scan_result.h"

// What the module information of a bundle gave.
enum class ModuleInfoOutcome {
    Unusable,    // missing, not a regular file, unreadable, or not in the format
    Discardable, // declares discardable classes: must not be trusted, nothing appended
    Read,        // parsed; ModuleInfoResult::appended audio classes were appended
};

// A module information file larger than this is refused before it is read (Unusable).
inline constexpr size_t kModuleInfoLimit = 4u * 1024 * 1024;

struct ModuleInfoResult {
    ModuleInfoOutcome outcome = ModuleInfoOutcome::Unusable;
    size_t appended = 0;
};

// A bundle refused for what its factory reports, not for an exception of its own; what() is
// the whole reason ("reports 2147483647 classes").
struct BundleRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// More classes than any real factory has: the count is taken as a fault, not as a request to
// allocate and query that many.
inline constexpr unsigned kMaxFactoryClasses = kMaxClassesPerBundle;

// The VST3 category of audio processor classes: the only classes listed.
inline constexpr const char* kAudioModuleCategory = "Audio Module Class";

// Module information first; loads the bundle (once) when that gave no entry. True when at
// least one entry was appended.
bool scanBundle(VST3Scanner& scanner, const std::string& bundlePath);

// Reads Contents/Resources/moduleinfo.json of the bundle. More than kMaxFactoryClasses classes
// make it unusable, as they make a loaded factory refused.
ModuleInfoResult readModuleInfoClasses(VST3Scanner& scanner, const std::string& bundlePath);

// Whether loadModuleClasses instantiates each audio class for its traits (class_probe.h).
enum class ClassProbe {
    Skip,  // list the classes only
    Probe, // also instantiate the first kMaxProbedClasses audio classes
};

// Loads the bundle, lists its audio classes and unloads it again before returning. True when
// at least one entry was appended. Throws BundleRefused for a factory that reports more than
// kMaxFactoryClasses classes, and whatever the bundle's code throws. A class id the factory
// reports twice is listed once.
bool loadModuleClasses(VST3Scanner& scanner, const std::string& bundlePath,
                       ClassProbe probe = ClassProbe::Skip);

// 32 upper-case hex digits, first byte first.
std::string classIdToHex(const std::array<unsigned char, 16>& classId);

// An effect unless some sub-category contains "Instrument" (case-sensitive).
bool isEffectClass(const std::vector<std::string>& subCategories);

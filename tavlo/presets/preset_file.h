#pragma once
// Standard VST3 preset files (.vstpreset): the "VST3" header with the class id, the component
// and controller state chunks and the chunk list, read and written with the SDK's PresetFile.
// Also the Linux preset folders. A library of the platform layer (tavlo-presets): the application
// reads and writes presets, and the module uses it too. Any thread; no shared state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PresetContents {
    std::string classId;                  // class id text of the header
    std::vector<uint8_t> componentState;  // the component chunk, never empty once read
    std::vector<uint8_t> controllerState; // the controller chunk, or empty when there is none
};

// Parses a preset file's bytes (outside input: every offset and size is checked against the
// bytes). False with `error` set when they are no preset with a component state.
bool parsePreset(const uint8_t* data, size_t size, PresetContents& preset, std::string& error);
// Reads and parses the file at path; files above 64 MiB are refused.
bool readPresetFile(const std::string& path, PresetContents& preset, std::string& error);
// The bytes of a preset file of these states for the class (controller chunk only when
// non-empty). False with `error` set for a class id that is no id text or an empty state.
bool encodePreset(const PresetContents& preset, std::string& bytes, std::string& error);
// Writes that preset at path: into a file beside it, renamed over it once complete.
bool writePresetFile(const std::string& path, const PresetContents& preset, std::string& error);

// The preset folders of an effect, the user's first: ~/.vst3/presets/VENDOR/NAME,
// /usr/share/vst3/presets/VENDOR/NAME, /usr/local/share/vst3/presets/VENDOR/NAME. An empty
// vendor matches every vendor folder that holds NAME.
std::vector<std::string> presetFolders(const std::string& vendor, const std::string& name);
// The user's folder for new presets of the effect (~/.vst3/presets/VENDOR/NAME).
std::string userPresetFolder(const std::string& vendor, const std::string& name);
// The .vstpreset files in those folders whose header names classId, sorted by path.
std::vector<std::string> findPresets(const std::string& vendor, const std::string& name,
                                     const std::string& classId);

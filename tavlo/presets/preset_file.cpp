#include "tavlo/presets/preset_file.h"

#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/vstpresetfile.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace fs = std::filesystem;

namespace {

constexpr size_t kHeaderSize = 4 + 4 + 32 + 8; // id, version, class id, list offset
constexpr uintmax_t kLargestPresetFile = 64u << 20;

// The chunk of `which` as bytes, checked against the file's size; false when it lies outside.
bool chunkBytes(const PresetFile& file, ChunkType which, const uint8_t* data, size_t size,
                std::vector<uint8_t>& bytes) {
    bytes.clear();
    const PresetFile::Entry* entry = file.getEntry(which);
    if (entry == nullptr)
        return true;
    if (entry->offset < int64(kHeaderSize) || entry->size < 0 || uint64_t(entry->offset) > size ||
        uint64_t(entry->size) > size - uint64_t(entry->offset))
        return false;
    bytes.assign(data + entry->offset, data + entry->offset + entry->size);
    return true;
}

uint64_t readLittleEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// The entry count the chunk list declares (the SDK reads at most 128), or 0 when the list
// cannot be reached.
int32_t declaredEntryCount(const uint8_t* data, size_t size) {
    const uint64_t listOffset = readLittleEndian(data + 40, 8);
    if (listOffset > size || size - listOffset < 8)
        return 0;
    const auto count = int32_t(uint32_t(readLittleEndian(data + listOffset + 4, 4)));
    return std::min<int32_t>(count, 128);
}

// The class id text of an FUID: the 16 bytes in memory order, two upper-case digits each.
std::string classIdTextOf(const FUID& id) {
    static const char digits[] = "0123456789ABCDEF";
    TUID bytes;
    id.toTUID(bytes);
    std::string text;
    for (int i = 0; i < 16; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

bool fuidOfText(const std::string& text, FUID& id) {
    if (text.size() != 32)
        return false;
    TUID bytes;
    for (int i = 0; i < 16; ++i) {
        const std::string pair = text.substr(size_t(2 * i), 2);
        char* end = nullptr;
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2)
            return false;
        bytes[i] = static_cast<char>(value);
    }
    id = FUID::fromTUID(bytes);
    return true;
}

IPtr<MemoryStream> streamOf(const std::vector<uint8_t>& bytes) {
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    stream->write(const_cast<uint8_t*>(bytes.data()), int32(bytes.size()), nullptr);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

} // namespace

bool parsePreset(const uint8_t* data, size_t size, PresetContents& preset, std::string& error) {
    preset = {};
    if (size < kHeaderSize || size > kLargestPresetFile) {
        error = "not a VST3 preset file (size)";
        return false;
    }
    // The SDK's stream reads past its end for a position beyond it (found by fuzzing): the
    // chunk list must start inside the file before the SDK seeks there.
    const uint64_t listOffset = readLittleEndian(data + 40, 8);
    if (listOffset < kHeaderSize || listOffset > size - 8) {
        error = "not a VST3 preset file (chunk list offset)";
        return false;
    }
    // The SDK reads from a stream over a copy of the bytes; the chunks are then cut from the
    // bytes themselves, so an entry pointing outside the file is caught here.
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    stream->write(const_cast<uint8_t*>(data), int32(size), nullptr);
    PresetFile file(stream);
    if (!file.readChunkList()) {
        error = "not a VST3 preset file (header or chunk list)";
        return false;
    }
    // The SDK stops quietly at the first entry it cannot read; a list shorter than it says is
    // a truncated or damaged file.
    if (file.getEntryCount() < declaredEntryCount(data, size)) {
        error = "the preset's chunk list is cut short";
        return false;
    }
    preset.classId = classIdTextOf(file.getClassID());
    if (!chunkBytes(file, kComponentState, data, size, preset.componentState) ||
        !chunkBytes(file, kControllerState, data, size, preset.controllerState)) {
        error = "a chunk of the preset lies outside the file";
        return false;
    }
    if (preset.componentState.empty()) {
        error = "the preset holds no component state";
        return false;
    }
    return true;
}

bool readPresetFile(const std::string& path, PresetContents& preset, std::string& error) {
    std::error_code code;
    const uintmax_t size = fs::file_size(path, code);
    if (code) {
        error = path + ": " + code.message();
        return false;
    }
    if (size > kLargestPresetFile) {
        error = path + ": too large for a preset file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        error = path + ": cannot be read";
        return false;
    }
    if (!parsePreset(bytes.data(), bytes.size(), preset, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool encodePreset(const PresetContents& preset, std::string& bytes, std::string& error) {
    FUID classId;
    if (!fuidOfText(preset.classId, classId)) {
        error = "no class id text: '" + preset.classId + "'";
        return false;
    }
    if (preset.componentState.empty()) {
        error = "the effect gave no state to store";
        return false;
    }
    IPtr<MemoryStream> file = owned(new MemoryStream());
    IPtr<MemoryStream> component = streamOf(preset.componentState);
    IPtr<MemoryStream> controller =
        preset.controllerState.empty() ? nullptr : streamOf(preset.controllerState);
    if (!PresetFile::savePreset(file, classId, component, controller)) {
        error = "the preset could not be composed";
        return false;
    }
    int64 length = 0;
    file->tell(&length);
    bytes.assign(file->getData(), size_t(length));
    return true;
}

bool writePresetFile(const std::string& path, const PresetContents& preset, std::string& error) {
    std::string bytes;
    if (!encodePreset(preset, bytes, error))
        return false;
    // Into a file of its own beside the preset, renamed over it once complete: a full disk or
    // a crash leaves the preset that was there, never a shortened one. Through a link, the
    // file it names is replaced.
    std::error_code code;
    fs::path target = path;
    if (fs::is_symlink(target, code))
        target = fs::weakly_canonical(target, code);
    static std::atomic<unsigned> serial{0};
    const fs::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".tmp-" +
                                std::to_string(getpid()) + "-" + std::to_string(serial++));
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    bool written = bool(out);
    if (written) {
        fs::rename(temporary, target, code);
        written = !code;
    }
    if (!written) {
        fs::remove(temporary, code);
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

std::vector<std::string> presetFolders(const std::string& vendor, const std::string& name) {
    std::vector<std::string> roots;
    const std::string home = homeFolder();
    if (!home.empty())
        roots.push_back(home + "/.vst3/presets");
    roots.push_back("/usr/share/vst3/presets");
    roots.push_back("/usr/local/share/vst3/presets");
    std::vector<std::string> folders;
    for (const std::string& root : roots) {
        if (!vendor.empty()) {
            folders.push_back(root + "/" + vendor + "/" + name);
            continue;
        }
        std::error_code code;
        for (fs::directory_iterator it(root, code), end; !code && it != end; it.increment(code))
            if (fs::is_directory(it->path() / name))
                folders.push_back((it->path() / name).string());
    }
    return folders;
}

std::string userPresetFolder(const std::string& vendor, const std::string& name) {
    return homeFolder() + "/.vst3/presets/" + vendor + "/" + name;
}

std::vector<std::string> findPresets(const std::string& vendor, const std::string& name,
                                     const std::string& classId) {
    std::vector<std::string> found;
    for (const std::string& folder : presetFolders(vendor, name)) {
        std::error_code code;
        for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
            if (it->path().extension() != ".vstpreset")
                continue;
            PresetContents preset;
            std::string error;
            if (readPresetFile(it->path().string(), preset, error) && preset.classId == classId)
                found.push_back(it->path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

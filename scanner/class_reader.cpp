#include "scanner/class_reader.h"

#include "discovery/utf8_text.h"
#include "sdk/orvane/class_id_text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unordered_set>

#include <tavlo/base.h>

#include "public.sdk/source/vst/hosting/module.h"
#include "public.sdk/source/vst/moduleinfo/moduleinfoparser.h"
#include "scanner/class_probe.h"

namespace fs = std::filesystem;

namespace {

bool isRegularFileOrLinkToOne(const fs::path& path) {
    std::error_code error;
    // The error_code overload reports failure without throwing; a missing path then counts as not
    // a regular file.
    return fs::is_regular_file(fs::status(path, error));
}

bool isDirectoryOrLinkToOne(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::status(path, error));
}

// The file's bytes as they are, a leading byte-order mark or a NUL included, so that the
// module-information reader refuses what the format does not allow; null when it cannot be
// read.
std::optional<std::string> readFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return bytes;
}

VST3PluginInfo makeEntry(std::string name, std::string id, const std::string& bundlePath,
                         const std::vector<std::string>& subCategories, bool discardable) {
    VST3PluginInfo info;
    info.name = toValidUtf8(name);
    // The id is stored as given: the file's own cid text, or the hex text made from a loaded
    // class.
    info.id = std::move(id);
    info.path = bundlePath;
    info.pluginName = toValidUtf8(pluginNameFromPath(bundlePath));
    info.isFX = isEffectClass(subCategories);
    info.discardable = discardable;
    return info;
}

} // namespace

// One match decides: {"Fx", "Instrument"} gives false, while an empty list gives true.
bool isEffectClass(const std::vector<std::string>& subCategories) {
    for (const std::string& subCategory : subCategories) {
        if (subCategory.find("Instrument") != std::string::npos)
            return false;
    }
    return true;
}

std::string classIdToHex(const std::array<unsigned char, 16>& classId) {
    return classIdText(classId.data());
}

ModuleInfoResult readModuleInfoClasses(VST3Scanner& scanner, const std::string& bundlePath) {
    ModuleInfoResult result;
    if (!isDirectoryOrLinkToOne(bundlePath))
        return result;
    const std::string infoPath = bundlePath + "/Contents/Resources/moduleinfo.json";
    if (!isRegularFileOrLinkToOne(infoPath))
        return result;
    // Module information files are a few kilobytes (a bundle with a thousand classes stays
    // under one megabyte); a larger one is not read into the scanner's process, and the
    // bundle is read from its code in a loader child instead.
    std::error_code sizeError;
    const uintmax_t size = fs::file_size(infoPath, sizeError);
    if (!sizeError && size > kModuleInfoLimit) {
        tavlo_log(TAVLO_LOG_WARNING,
                  "[VST3 Scanner] %s is %ju bytes, more than the %zu bytes any module "
                  "information needs; it is not read, and the bundle is read from its code",
                  infoPath.c_str(), size, kModuleInfoLimit);
        return result;
    }
    const std::optional<std::string> text = readFileBytes(infoPath);
    if (!text)
        return result;
    const auto info = Steinberg::ModuleInfoLib::parseJson(*text, nullptr);
    if (!info || info->classes.size() > kMaxFactoryClasses)
        return result;
    if (info->factoryInfo.flags & Steinberg::PFactoryInfo::kClassesDiscardable) {
        // Discardable classes may differ from what the file says: only the loaded factory
        // can tell.
        result.outcome = ModuleInfoOutcome::Discardable;
        return result;
    }

    result.outcome = ModuleInfoOutcome::Read;
    for (const auto& classInfo : info->classes) {
        if (classInfo.category != kAudioModuleCategory)
            continue;
        scanner.result.push_back(
            makeEntry(classInfo.name, classInfo.cid, bundlePath, classInfo.subCategories, false));
        ++result.appended;
    }
    return result;
}

bool loadModuleClasses(VST3Scanner& scanner, const std::string& bundlePath, ClassProbe probe) {
    size_t appended = 0;
    {
        std::string error;
        VST3::Hosting::Module::Ptr module = VST3::Hosting::Module::create(bundlePath, error);
        if (!module)
            return false; // a bundle that does not load is simply not listed
        const VST3::Hosting::PluginFactory factory = module->getFactory();
        const bool discardable =
            (factory.info().flags() & Steinberg::PFactoryInfo::kClassesDiscardable) != 0;
        if (const uint32_t count = factory.classCount(); count > kMaxFactoryClasses)
            throw BundleRefused("reports " + std::to_string(count) + " classes");
        std::unordered_set<std::string> listed;
        for (const VST3::Hosting::ClassInfo& classInfo : factory.classInfos()) {
            if (classInfo.category() != kAudioModuleCategory)
                continue;
            std::array<unsigned char, 16> classId;
            const auto& bytes = classInfo.ID().data();
            for (size_t index = 0; index < classId.size(); ++index)
                classId[index] = static_cast<unsigned char>(bytes[index]);
            std::string id = classIdToHex(classId);
            if (!listed.insert(id).second)
                continue;
            VST3PluginInfo entry =
                makeEntry(classInfo.name(), id, bundlePath, classInfo.subCategories(), discardable);
            if (probe == ClassProbe::Probe && appended < kMaxProbedClasses) {
                entry.traits = probeAudioClass(factory, classInfo, id);
                entry.traits.vendor = toValidUtf8(entry.traits.vendor);
                entry.traits.subCategories = toValidUtf8(entry.traits.subCategories);
            }
            scanner.result.push_back(std::move(entry));
            ++appended;
        }
        // Factory and module go out of scope here: the bundle is unloaded before the next
        // one is read.
    }
    return appended > 0;
}

bool scanBundle(VST3Scanner& scanner, const std::string& bundlePath) {
    const ModuleInfoResult fromInfo = readModuleInfoClasses(scanner, bundlePath);
    // A file that parses but lists no audio class still leads to loading, as do the other two
    // outcomes; none of them appended anything.
    if (fromInfo.outcome == ModuleInfoOutcome::Read && fromInfo.appended > 0)
        return true;
    return loadModuleClasses(scanner, bundlePath);
}

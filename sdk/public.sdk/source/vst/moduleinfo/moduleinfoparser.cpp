#include "moduleinfoparser.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <json/json.h>

namespace Steinberg::ModuleInfoLib {
namespace {

// The factory flag bits of PFactoryInfo, named as the module information names them.
constexpr int32_t kClassesDiscardable = 1 << 0;
constexpr int32_t kComponentNonDiscardable = 1 << 3;
constexpr int32_t kUnicode = 1 << 4;

// A text that does not follow the format; caught once in parseJson.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const Json::Value& member(const Json::Value& object, const char* key, bool required) {
    static const Json::Value missing;
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    if (!found) {
        if (required)
            throw FormatError(std::string("missing \"") + key + "\"");
        return missing;
    }
    return *found;
}

const Json::Value& objectMember(const Json::Value& object, const char* key, bool required) {
    const Json::Value& value = member(object, key, required);
    if (!value.isNull() && !value.isObject())
        throw FormatError(std::string("\"") + key + "\" is not an object");
    return value;
}

const Json::Value& arrayMember(const Json::Value& object, const char* key, bool required) {
    const Json::Value& value = member(object, key, required);
    if (!value.isNull() && !value.isArray())
        throw FormatError(std::string("\"") + key + "\" is not an array");
    return value;
}

void readString(const Json::Value& object, const char* key, bool required, std::string& out) {
    const Json::Value& value = member(object, key, required);
    if (value.isNull())
        return;
    if (!value.isString())
        throw FormatError(std::string("\"") + key + "\" is not a string");
    out = value.asString();
}

std::string stringItem(const Json::Value& item, const char* listKey) {
    if (!item.isString())
        throw FormatError(std::string("an item of \"") + listKey + "\" is not a string");
    return item.asString();
}

void readFlag(const Json::Value& flags, const char* key, int32_t bit, int32_t& out) {
    const Json::Value& value = member(flags, key, false);
    if (value.isNull())
        return;
    if (!value.isBool())
        throw FormatError(std::string("flag \"") + key + "\" is not a boolean");
    if (value.asBool())
        out |= bit;
}

ModuleInfo::FactoryInfo readFactoryInfo(const Json::Value& object) {
    ModuleInfo::FactoryInfo info;
    readString(object, "Vendor", true, info.vendor);
    readString(object, "URL", true, info.url);
    readString(object, "E-Mail", true, info.email);
    const Json::Value& flags = objectMember(object, "Flags", true);
    readFlag(flags, "Unicode", kUnicode, info.flags);
    readFlag(flags, "Classes Discardable", kClassesDiscardable, info.flags);
    readFlag(flags, "Component Non Discardable", kComponentNonDiscardable, info.flags);
    return info;
}

ModuleInfo::SnapshotList readSnapshots(const Json::Value& list) {
    ModuleInfo::SnapshotList snapshots;
    for (const Json::Value& item : list) {
        if (!item.isObject())
            throw FormatError("a snapshot is not an object");
        ModuleInfo::Snapshot snapshot;
        const Json::Value& scale = member(item, "Scale Factor", true);
        if (!scale.isNumeric())
            throw FormatError("\"Scale Factor\" is not a number");
        snapshot.scaleFactor = scale.asDouble();
        readString(item, "Path", true, snapshot.path);
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

ModuleInfo::ClassInfo readClass(const Json::Value& object) {
    if (!object.isObject())
        throw FormatError("a class is not an object");
    ModuleInfo::ClassInfo info;
    readString(object, "CID", true, info.cid);
    readString(object, "Category", true, info.category);
    readString(object, "Name", true, info.name);
    readString(object, "Vendor", false, info.vendor);
    readString(object, "Version", false, info.version);
    readString(object, "SDKVersion", false, info.sdkVersion);
    for (const Json::Value& item : arrayMember(object, "Sub Categories", false))
        info.subCategories.push_back(stringItem(item, "Sub Categories"));
    const Json::Value& classFlags = member(object, "Class Flags", false);
    if (!classFlags.isNull()) {
        if (!classFlags.isUInt())
            throw FormatError("\"Class Flags\" is not an unsigned 32-bit number");
        info.flags = classFlags.asUInt();
    }
    const Json::Value& cardinality = member(object, "Cardinality", false);
    if (!cardinality.isNull()) {
        if (!cardinality.isInt())
            throw FormatError("\"Cardinality\" is not a 32-bit number");
        info.cardinality = cardinality.asInt();
    }
    info.snapshots = readSnapshots(arrayMember(object, "Snapshots", false));
    return info;
}

ModuleInfo::Compatibility readCompatibility(const Json::Value& object) {
    if (!object.isObject())
        throw FormatError("a compatibility entry is not an object");
    ModuleInfo::Compatibility compatibility;
    readString(object, "New", true, compatibility.newCID);
    for (const Json::Value& item : arrayMember(object, "Old", true))
        compatibility.oldCID.push_back(stringItem(item, "Old"));
    return compatibility;
}

ModuleInfo readModuleInfo(const Json::Value& root) {
    if (!root.isObject())
        throw FormatError("the root is not an object");
    ModuleInfo info;
    readString(root, "Name", true, info.name);
    readString(root, "Version", true, info.version);
    info.factoryInfo = readFactoryInfo(objectMember(root, "Factory Info", true));
    for (const Json::Value& item : arrayMember(root, "Compatibility", false))
        info.compatibility.push_back(readCompatibility(item));
    for (const Json::Value& item : arrayMember(root, "Classes", true))
        info.classes.push_back(readClass(item));
    return info;
}

std::unique_ptr<Json::CharReader> makeReader() {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["allowTrailingCommas"] = true;
    builder["collectComments"] = false;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = true;
    builder["allowSpecialFloats"] = false;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

} // namespace

std::optional<ModuleInfo> parseJson(std::string_view jsonData, std::ostream* optErrorOutput) {
    if (jsonData.empty()) {
        if (optErrorOutput)
            *optErrorOutput << "empty text";
        return std::nullopt;
    }
    try {
        Json::Value root;
        std::string errors;
        if (!makeReader()->parse(jsonData.data(), jsonData.data() + jsonData.size(), &root,
                                 &errors)) {
            if (optErrorOutput)
                *optErrorOutput << errors;
            return std::nullopt;
        }
        return readModuleInfo(root);
    } catch (const std::exception& error) {
        // FormatError, and whatever jsoncpp raises on text it cannot take (deep nesting).
        if (optErrorOutput)
            *optErrorOutput << error.what();
        return std::nullopt;
    }
}

} // namespace Steinberg::ModuleInfoLib

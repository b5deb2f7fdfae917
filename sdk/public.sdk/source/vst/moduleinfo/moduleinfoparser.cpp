#include "moduleinfoparser.h"

#include <array>
#include <limits>
#include <new>
#include <string>

#include "json5reader.h"

namespace Steinberg::ModuleInfoLib {
namespace {

using Json5::Value;

// The factory flag bits of PFactoryInfo, named as the module information names them.
constexpr int32_t kClassesDiscardable = 1 << 0;
constexpr int32_t kComponentNonDiscardable = 1 << 3;
constexpr int32_t kUnicode = 1 << 4;

// A text that does not follow the format; caught once in parseJson.
struct FormatError {
    std::string message;
    size_t offset;
};

[[noreturn]] void refuse(std::string message, size_t offset) {
    throw FormatError{std::move(message), offset};
}

std::string quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

// The values of one object of the format by key, each null when absent. Every key of the
// object must be one of keys, and only once.
template <size_t N>
std::array<const Value*, N>
membersOf(const Value& object, const std::array<std::string_view, N>& keys, std::string_view what) {
    if (object.type != Value::Type::Object)
        refuse(std::string(what) + " is not an object", object.offset);
    std::array<const Value*, N> found{};
    for (const Json5::Member& member : object.members) {
        size_t index = 0;
        while (index < N && keys[index] != member.key)
            ++index;
        if (index == N)
            refuse("unknown key " + quoted(member.key) + " in " + std::string(what),
                   member.keyOffset);
        if (found[index])
            refuse(quoted(member.key) + " given twice in " + std::string(what), member.keyOffset);
        found[index] = &member.value;
    }
    return found;
}

const Value& required(const Value* value, std::string_view key, const Value& object,
                      std::string_view what) {
    if (!value)
        refuse(std::string(what) + " has no " + quoted(key), object.offset);
    return *value;
}

std::string text(const Value& value, std::string_view key) {
    if (value.type != Value::Type::String)
        refuse(quoted(key) + " is not a string", value.offset);
    return value.text;
}

const std::vector<Value>& arrayItems(const Value& value, std::string_view key) {
    if (value.type != Value::Type::Array)
        refuse(quoted(key) + " is not an array", value.offset);
    return value.items;
}

std::vector<std::string> texts(const Value& value, std::string_view key) {
    std::vector<std::string> result;
    for (const Value& item : arrayItems(value, key))
        result.push_back(text(item, key));
    return result;
}

// An integer literal (decimal or hexadecimal) within T's range.
template <typename T> T integer(const Value& value, std::string_view key) {
    if (value.type != Value::Type::Number || !value.integer)
        refuse(quoted(key) + " is not an integer", value.offset);
    if (*value.integer < int64_t(std::numeric_limits<T>::min()) ||
        *value.integer > int64_t(std::numeric_limits<T>::max()))
        refuse(quoted(key) + " is out of range", value.offset);
    return T(*value.integer);
}

double number(const Value& value, std::string_view key) {
    if (value.type != Value::Type::Number)
        refuse(quoted(key) + " is not a number", value.offset);
    return value.number;
}

int32_t readFactoryFlags(const Value& object) {
    static constexpr std::array<std::string_view, 3> kKeys{"Classes Discardable",
                                                           "Component Non Discardable", "Unicode"};
    static constexpr std::array<int32_t, 3> kBits{kClassesDiscardable, kComponentNonDiscardable,
                                                  kUnicode};
    const auto found = membersOf(object, kKeys, "\"Flags\"");
    int32_t flags = 0;
    for (size_t i = 0; i < kKeys.size(); ++i) {
        if (!found[i])
            continue;
        if (found[i]->type != Value::Type::Boolean)
            refuse("flag " + quoted(kKeys[i]) + " is not a boolean", found[i]->offset);
        if (found[i]->boolean)
            flags |= kBits[i];
    }
    return flags;
}

ModuleInfo::FactoryInfo readFactoryInfo(const Value& object) {
    enum { Vendor, Url, EMail, Flags };
    static constexpr std::array<std::string_view, 4> kKeys{"Vendor", "URL", "E-Mail", "Flags"};
    constexpr std::string_view what = "\"Factory Info\"";
    const auto found = membersOf(object, kKeys, what);
    ModuleInfo::FactoryInfo info;
    info.vendor = text(required(found[Vendor], kKeys[Vendor], object, what), kKeys[Vendor]);
    info.url = text(required(found[Url], kKeys[Url], object, what), kKeys[Url]);
    info.email = text(required(found[EMail], kKeys[EMail], object, what), kKeys[EMail]);
    info.flags = readFactoryFlags(required(found[Flags], kKeys[Flags], object, what));
    return info;
}

// A snapshot needs a path and a scale factor other than 0.
ModuleInfo::Snapshot readSnapshot(const Value& object) {
    enum { ScaleFactor, Path };
    static constexpr std::array<std::string_view, 2> kKeys{"Scale Factor", "Path"};
    constexpr std::string_view what = "a snapshot";
    const auto found = membersOf(object, kKeys, what);
    ModuleInfo::Snapshot snapshot;
    snapshot.scaleFactor =
        number(required(found[ScaleFactor], kKeys[ScaleFactor], object, what), kKeys[ScaleFactor]);
    snapshot.path = text(required(found[Path], kKeys[Path], object, what), kKeys[Path]);
    if (snapshot.scaleFactor == 0. || snapshot.path.empty())
        refuse("a snapshot without a scale factor or a path", object.offset);
    return snapshot;
}

ModuleInfo::ClassInfo readClass(const Value& object) {
    enum {
        Cid,
        Category,
        Name,
        Vendor,
        Version,
        SdkVersion,
        SubCategories,
        ClassFlags,
        Cardinality,
        Snapshots
    };
    static constexpr std::array<std::string_view, 10> kKeys{
        "CID",        "Category",       "Name",        "Vendor",      "Version",
        "SDKVersion", "Sub Categories", "Class Flags", "Cardinality", "Snapshots"};
    constexpr std::string_view what = "a class";
    const auto found = membersOf(object, kKeys, what);
    const auto requiredText = [&](int key) {
        return text(required(found[key], kKeys[key], object, what), kKeys[key]);
    };
    ModuleInfo::ClassInfo info;
    info.cid = requiredText(Cid);
    info.category = requiredText(Category);
    info.name = requiredText(Name);
    info.vendor = requiredText(Vendor);
    info.version = requiredText(Version);
    info.sdkVersion = requiredText(SdkVersion);
    info.flags = integer<uint32_t>(required(found[ClassFlags], kKeys[ClassFlags], object, what),
                                   kKeys[ClassFlags]);
    info.cardinality = integer<int32_t>(
        required(found[Cardinality], kKeys[Cardinality], object, what), kKeys[Cardinality]);
    if (found[SubCategories])
        info.subCategories = texts(*found[SubCategories], kKeys[SubCategories]);
    if (found[Snapshots]) {
        for (const Value& item : arrayItems(*found[Snapshots], kKeys[Snapshots]))
            info.snapshots.push_back(readSnapshot(item));
    }
    return info;
}

// A class id that replaces at least one older one.
ModuleInfo::Compatibility readCompatibility(const Value& object) {
    enum { New, Old };
    static constexpr std::array<std::string_view, 2> kKeys{"New", "Old"};
    constexpr std::string_view what = "a compatibility entry";
    const auto found = membersOf(object, kKeys, what);
    ModuleInfo::Compatibility compatibility;
    compatibility.newCID = text(required(found[New], kKeys[New], object, what), kKeys[New]);
    compatibility.oldCID = texts(required(found[Old], kKeys[Old], object, what), kKeys[Old]);
    if (compatibility.newCID.empty())
        refuse("a compatibility entry with an empty \"New\"", object.offset);
    if (compatibility.oldCID.empty())
        refuse("a compatibility entry with an empty \"Old\"", object.offset);
    return compatibility;
}

ModuleInfo readModuleInfo(const Value& root) {
    enum { Name, Version, FactoryInfo, Compatibility, Classes };
    static constexpr std::array<std::string_view, 5> kKeys{"Name", "Version", "Factory Info",
                                                           "Compatibility", "Classes"};
    constexpr std::string_view what = "the module information";
    const auto found = membersOf(root, kKeys, what);
    ModuleInfo info;
    info.name = text(required(found[Name], kKeys[Name], root, what), kKeys[Name]);
    info.version = text(required(found[Version], kKeys[Version], root, what), kKeys[Version]);
    info.factoryInfo =
        readFactoryInfo(required(found[FactoryInfo], kKeys[FactoryInfo], root, what));
    if (found[Compatibility]) {
        for (const Value& item : arrayItems(*found[Compatibility], kKeys[Compatibility]))
            info.compatibility.push_back(readCompatibility(item));
    }
    for (const Value& item :
         arrayItems(required(found[Classes], kKeys[Classes], root, what), kKeys[Classes]))
        info.classes.push_back(readClass(item));
    return info;
}

} // namespace

std::optional<ModuleInfo> parseJson(std::string_view jsonData, std::ostream* optErrorOutput) {
    Json5::Error syntax;
    const std::optional<Value> root = Json5::parse(jsonData, &syntax);
    if (!root) {
        if (optErrorOutput)
            *optErrorOutput << syntax.message << " at "
                            << Json5::describeOffset(jsonData, syntax.offset);
        return std::nullopt;
    }
    try {
        return readModuleInfo(*root);
    } catch (const FormatError& error) {
        if (optErrorOutput)
            *optErrorOutput << error.message << " at "
                            << Json5::describeOffset(jsonData, error.offset);
    } catch (const std::bad_alloc&) {
        if (optErrorOutput)
            *optErrorOutput << "out of memory";
    }
    return std::nullopt;
}

} // namespace Steinberg::ModuleInfoLib

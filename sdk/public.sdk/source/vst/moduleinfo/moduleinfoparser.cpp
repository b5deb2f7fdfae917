/*
 * Checks a module information text against a fixed set of keys and types and fills a ModuleInfo
 * from it. parseJson() has Json5::parse() build the value tree, then readModuleInfo() walks it
 * from the root, with one reader function for each kind of object. The readers wrap their object
 * in Members, which matches its keys before any value is taken. The first mismatch throws
 * FormatError with an offset into the text, and parseJson() turns that into an empty result and a
 * message with line and column.
 */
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
    // Owns its text, unlike the reader's SyntaxError, because the messages are put together from
    // key names at run time.
    std::string message;
    size_t offset;
};

// Does not return, so the code behind a check may rely on what was checked.
[[noreturn]] void refuse(std::string message, size_t offset) {
    throw FormatError{std::move(message), offset};
}

std::string quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

// key serves only the message; for an item of an array it is the key of that array.
std::string text(const Value& value, std::string_view key) {
    if (value.type != Value::Type::String)
        refuse(quoted(key) + " is not a string", value.offset);
    return value.text;
}

// The members of one object of the format, looked up by their index in keys. Every key of the
// object must be one of keys, and only once.
template <size_t N> class Members {
  public:
    // The position of a key in keys is the index the other methods take, so a caller's enum and
    // its key array must have the same order. A new key of the format has to be added to both, or
    // files that use it are refused.
    Members(const Value& object, const std::array<std::string_view, N>& keys, std::string_view what)
        : object_(object), keys_(keys), what_(what) {
        if (object.type != Value::Type::Object)
            refuse(std::string(what) + " is not an object", object.offset);
        for (const Json5::Member& member : object.members) {
            size_t index = 0;
            // The bound is tested first, so keys[N] is never read; index == N afterwards means no
            // match.
            while (index < N && keys[index] != member.key)
                ++index;
            if (index == N)
                refuse("unknown key " + quoted(member.key) + " in " + std::string(what),
                       member.keyOffset);
            if (found_[index])
                refuse(quoted(member.key) + " given twice in " + std::string(what),
                       member.keyOffset);
            // The pointer is both the value and the mark that the key was seen. It points into the
            // tree, which must stay unchanged while this object is in use.
            found_[index] = &member.value;
        }
    }

    bool has(size_t key) const { return found_[key] != nullptr; }

    // A missing key has no place of its own in the text, so the error points at the start of the
    // object.
    const Value& required(size_t key) const {
        if (!found_[key])
            refuse(std::string(what_) + " has no " + quoted(keys_[key]), object_.offset);
        return *found_[key];
    }

    // The qualified name is needed because this member hides the free function text().
    std::string text(size_t key) const { return ModuleInfoLib::text(required(key), keys_[key]); }

    const std::vector<Value>& items(size_t key) const {
        const Value& value = required(key);
        if (value.type != Value::Type::Array)
            refuse(quoted(keys_[key]) + " is not an array", value.offset);
        return value.items;
    }

    // An empty array gives an empty list; a single item that is not a string refuses the whole
    // text.
    std::vector<std::string> texts(size_t key) const {
        std::vector<std::string> result;
        for (const Value& item : items(key))
            result.push_back(ModuleInfoLib::text(item, keys_[key]));
        return result;
    }

    // An integer literal (decimal or hexadecimal) within T's range.
    template <typename T> T integer(size_t key) const {
        const Value& value = required(key);
        // The reader leaves integer empty for 1.0, for 1e3 and for values beyond int64_t, so these
        // are refused even where they are whole numbers.
        if (value.type != Value::Type::Number || !value.integer)
            refuse(quoted(keys_[key]) + " is not an integer", value.offset);
        // Compared as int64_t, so T's limits must fit in that type, as those of int32_t and
        // uint32_t do. 4294967295 passes for uint32_t but not for int32_t, and -1 the other way
        // round.
        if (*value.integer < int64_t(std::numeric_limits<T>::min()) ||
            *value.integer > int64_t(std::numeric_limits<T>::max()))
            refuse(quoted(keys_[key]) + " is out of range", value.offset);
        return T(*value.integer);
    }

    // The reader sets number for integer literals as well, so 2 and 2.0 are equally good here.
    double number(size_t key) const {
        const Value& value = required(key);
        if (value.type != Value::Type::Number)
            refuse(quoted(keys_[key]) + " is not a number", value.offset);
        return value.number;
    }

    bool boolean(size_t key) const {
        const Value& value = required(key);
        if (value.type != Value::Type::Boolean)
            refuse("flag " + quoted(keys_[key]) + " is not a boolean", value.offset);
        return value.boolean;
    }

  private:
    // Object and keys are held by reference and must outlive this object; the callers' key arrays
    // are static for that reason among others.
    const Value& object_;
    const std::array<std::string_view, N>& keys_;
    std::string_view what_;
    std::array<const Value*, N> found_{};
};

// A flag left out counts as false. With "Classes Discardable" and "Unicode" true the result is 1 |
// 16 = 17.
int32_t readFactoryFlags(const Value& object) {
    static constexpr std::array<std::string_view, 3> kKeys{"Classes Discardable",
                                                           "Component Non Discardable", "Unicode"};
    // Runs parallel to kKeys: the bit at index i belongs to the key at index i.
    static constexpr std::array<int32_t, 3> kBits{kClassesDiscardable, kComponentNonDiscardable,
                                                  kUnicode};
    const Members flags(object, kKeys, "\"Flags\"");
    int32_t bits = 0;
    for (size_t i = 0; i < kKeys.size(); ++i) {
        if (flags.has(i) && flags.boolean(i))
            bits |= kBits[i];
    }
    return bits;
}

ModuleInfo::FactoryInfo readFactoryInfo(const Value& object) {
    enum { Vendor, Url, EMail, Flags };
    static constexpr std::array<std::string_view, 4> kKeys{"Vendor", "URL", "E-Mail", "Flags"};
    const Members members(object, kKeys, "\"Factory Info\"");
    ModuleInfo::FactoryInfo info;
    info.vendor = members.text(Vendor);
    info.url = members.text(Url);
    info.email = members.text(EMail);
    // "Flags" itself must be given, but it may be an empty object, which yields 0.
    info.flags = readFactoryFlags(members.required(Flags));
    return info;
}

// A snapshot needs a path and a scale factor other than 0.
ModuleInfo::Snapshot readSnapshot(const Value& object) {
    enum { ScaleFactor, Path };
    static constexpr std::array<std::string_view, 2> kKeys{"Scale Factor", "Path"};
    const Members members(object, kKeys, "a snapshot");
    ModuleInfo::Snapshot snapshot;
    snapshot.scaleFactor = members.number(ScaleFactor);
    snapshot.path = members.text(Path);
    // The keys are known to be present here; this refuses useless values. -0.0 compares equal to
    // 0. and is refused too.
    if (snapshot.scaleFactor == 0. || snapshot.path.empty())
        refuse("a snapshot without a scale factor or a path", object.offset);
    return snapshot;
}

// Sub-categories and snapshots may be left out; every other key is required.
ModuleInfo::ClassInfo readClass(const Value& object) {
    // Same order as kKeys below: SubCategories is 6, and kKeys[6] is "Sub Categories". Moving one
    // without the other would read the wrong key.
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
    const Members members(object, kKeys, "a class");
    ModuleInfo::ClassInfo info;
    info.cid = members.text(Cid);
    info.category = members.text(Category);
    info.name = members.text(Name);
    info.vendor = members.text(Vendor);
    info.version = members.text(Version);
    info.sdkVersion = members.text(SdkVersion);
    // Read as unsigned so that a value with the top bit set, such as 0x80000000, is accepted; it
    // would be out of range for int32_t.
    info.flags = members.integer<uint32_t>(ClassFlags);
    info.cardinality = members.integer<int32_t>(Cardinality);
    // Without the key the list stays empty, the same result as for an empty array.
    if (members.has(SubCategories))
        info.subCategories = members.texts(SubCategories);
    if (members.has(Snapshots)) {
        for (const Value& item : members.items(Snapshots))
            info.snapshots.push_back(readSnapshot(item));
    }
    return info;
}

// A class id that replaces at least one older one.
ModuleInfo::Compatibility readCompatibility(const Value& object) {
    enum { New, Old };
    static constexpr std::array<std::string_view, 2> kKeys{"New", "Old"};
    const Members members(object, kKeys, "a compatibility entry");
    ModuleInfo::Compatibility compatibility;
    compatibility.newCID = members.text(New);
    compatibility.oldCID = members.texts(Old);
    if (compatibility.newCID.empty())
        refuse("a compatibility entry with an empty \"New\"", object.offset);
    // Only "Old": [] gets this far, since texts() has already refused a missing key or a value
    // that is not an array.
    if (compatibility.oldCID.empty())
        refuse("a compatibility entry with an empty \"Old\"", object.offset);
    return compatibility;
}

// "Compatibility" may be left out; every other key is required.
ModuleInfo readModuleInfo(const Value& root) {
    // Indexes into kKeys, so both must keep the same order.
    enum { Name, Version, FactoryInfo, Compatibility, Classes };
    static constexpr std::array<std::string_view, 5> kKeys{"Name", "Version", "Factory Info",
                                                           "Compatibility", "Classes"};
    const Members members(root, kKeys, "the module information");
    ModuleInfo info;
    info.name = members.text(Name);
    info.version = members.text(Version);
    info.factoryInfo = readFactoryInfo(members.required(FactoryInfo));
    if (members.has(Compatibility)) {
        for (const Value& item : members.items(Compatibility))
            info.compatibility.push_back(readCompatibility(item));
    }
    // "Classes" must be given but may be an empty array. The classes keep the order of the text.
    for (const Value& item : members.items(Classes))
        info.classes.push_back(readClass(item));
    return info;
}

} // namespace

// Returns nothing on any fault and, when a stream is given, writes one message without a line end.
// On success nothing is written.
std::optional<ModuleInfo> parseJson(std::string_view jsonData, std::ostream* optErrorOutput) {
    Json5::Error syntax;
    // Must stay alive until readModuleInfo() returns, because the Members objects point into this
    // tree.
    const std::optional<Value> root = Json5::parse(jsonData, &syntax);
    if (!root) {
        if (optErrorOutput)
            *optErrorOutput << syntax.message << " at "
                            << Json5::describeOffset(jsonData, syntax.offset);
        return std::nullopt;
    }
    try {
        // The result is filled member by member, so a fault found late discards what was read
        // before it.
        return readModuleInfo(*root);
    } catch (const FormatError& error) {
        if (optErrorOutput)
            *optErrorOutput << error.message << " at "
                            << Json5::describeOffset(jsonData, error.offset);
    } catch (const std::bad_alloc&) {
        // No position is added, as this failure is not tied to a place in the text.
        if (optErrorOutput)
            *optErrorOutput << "out of memory";
    }
    return std::nullopt;
}

} // namespace Steinberg::ModuleInfoLib

// Platform-independent parts of the module loader: factory and class info wrappers.
#include "public.sdk/source/vst/hosting/module.h"

#include "public.sdk/source/vst/utility/stringconvert.h"

namespace VST3 {
namespace Hosting {

using StringConvert::convert;

// The text fields are fixed-size arrays, so each accessor passes convert() the size constant of
// its field along with the text.
std::string FactoryInfo::vendor() const noexcept {
    return convert(info.vendor, PFactoryInfo::kNameSize);
}

std::string FactoryInfo::url() const noexcept {
    return convert(info.url, PFactoryInfo::kURLSize);
}

std::string FactoryInfo::email() const noexcept {
    return convert(info.email, PFactoryInfo::kEmailSize);
}

//------------------------------------------------------------------------------------------------

ClassInfo::ClassInfo(const PClassInfo& info) noexcept {
    // PClassInfo has no vendor, version, flags or sub-categories, so those keep their defaults
    // here; classInfos() fills in the vendor afterwards.
    data.classID = info.cid;
    data.cardinality = info.cardinality;
    data.category = convert(info.category, PClassInfo::kCategorySize);
    data.name = convert(info.name, PClassInfo::kNameSize);
}

// PClassInfo2 and PClassInfoW carry the same fields, as 8-bit and as UTF-16 text; convert()
// has an overload for each.
template <typename Info> void ClassInfo::fillFromVersion2(const Info& info) noexcept {
    data.classID = info.cid;
    data.cardinality = info.cardinality;
    data.category = convert(info.category, PClassInfo::kCategorySize);
    data.name = convert(info.name, PClassInfo::kNameSize);
    data.vendor = convert(info.vendor, PClassInfo2::kVendorSize);
    data.version = convert(info.version, PClassInfo2::kVersionSize);
    data.sdkVersion = convert(info.sdkVersion, PClassInfo2::kVersionSize);
    // The sub-categories arrive as one text and are stored split.
    parseSubCategories(convert(info.subCategories, PClassInfo2::kSubCategoriesSize));
    data.classFlags = info.classFlags;
}

ClassInfo::ClassInfo(const PClassInfo2& info) noexcept {
    fillFromVersion2(info);
}

ClassInfo::ClassInfo(const PClassInfoW& info) noexcept {
    fillFromVersion2(info);
}

void ClassInfo::parseSubCategories(const std::string& text) noexcept {
    // "Fx|Dynamics" -> {"Fx", "Dynamics"}; an empty text has no sub-category, and a trailing
    // "|" adds none (as std::getline splitting does).
    size_t start = 0;
    // For "Fx|Dynamics" the first bar is at 2, so start moves to 3; no further bar is found, so
    // bar becomes the length 11 and start 12, which ends the loop. A bar at the front or two in a
    // row do give an empty element: "Fx||Dynamics" has three.
    while (start < text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos)
            bar = text.size();
        data.subCategories.emplace_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

// Not always the factory's exact text: "Fx|" was split into one element and comes back as "Fx".
std::string ClassInfo::subCategoriesString() const noexcept {
    std::string joined;
    for (size_t i = 0; i < data.subCategories.size(); ++i) {
        if (i > 0)
            joined += '|';
        joined += data.subCategories[i];
    }
    return joined;
}

//------------------------------------------------------------------------------------------------

void PluginFactory::setHostContext(Steinberg::FUnknown* context) const noexcept {
    // The query gives null when the factory lacks IPluginFactory3, and the call is then skipped.
    if (auto factory3 = Steinberg::FUnknownPtr<Steinberg::IPluginFactory3>(factory))
        factory3->setHostContext(context);
}

FactoryInfo PluginFactory::info() const {
    Steinberg::PFactoryInfo raw{};
    // Zeroed first, so without a factory the caller gets empty texts and no flags.
    if (factory)
        factory->getFactoryInfo(&raw);
    return FactoryInfo(std::move(raw));
}

uint32_t PluginFactory::classCount() const {
    if (!factory)
        return 0;
    // The count is signed and comes from the bundle. A negative one is taken as no classes; cast
    // directly, -1 would become over four billion and go to reserve() in classInfos().
    const Steinberg::int32 count = factory->countClasses();
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

PluginFactory::ClassInfos PluginFactory::classInfos() const {
    ClassInfos classes;
    const uint32_t count = classCount();
    if (count == 0)
        return classes;
    classes.reserve(count);
    // Both newer interfaces are queried once for the whole loop. Either may be null, but factory
    // itself is not: classCount() returns 0 without one.
    auto factory2 = Steinberg::FUnknownPtr<Steinberg::IPluginFactory2>(factory);
    auto factory3 = Steinberg::FUnknownPtr<Steinberg::IPluginFactory3>(factory);
    // Fetched at the first class that lacks a vendor and then reused, so the bundle is asked at
    // most once per call.
    Optional<FactoryInfo> factoryInfo;
    for (uint32_t i = 0; i < count; ++i) {
        const auto index = static_cast<Steinberg::int32>(i);
        // Fresh zeroed structures for each class, so no text of the previous class can remain in a
        // field the factory leaves unset.
        Steinberg::PClassInfoW infoW{};
        Steinberg::PClassInfo2 info2{};
        Steinberg::PClassInfo info1{};
        // The fallback is decided per class, not per factory: if getClassInfoUnicode fails for one
        // index, that class is still tried with getClassInfo2 and then getClassInfo. The Unicode
        // form comes first because it need not squeeze names into 8-bit text.
        if (factory3 && factory3->getClassInfoUnicode(index, &infoW) == Steinberg::kResultTrue)
            classes.emplace_back(infoW);
        else if (factory2 && factory2->getClassInfo2(index, &info2) == Steinberg::kResultTrue)
            classes.emplace_back(info2);
        else if (factory->getClassInfo(index, &info1) == Steinberg::kResultTrue)
            classes.emplace_back(info1);
        else
            continue; // a class the factory cannot describe is not listed
        auto& added = classes.back();
        // Classes read through plain PClassInfo always come this way, as do newer ones whose
        // vendor is blank. If the factory names no vendor either, the field stays empty.
        if (added.vendor().empty()) {
            if (!factoryInfo)
                factoryInfo = info();
            added.get().vendor = factoryInfo->vendor();
        }
    }
    return classes;
}

} // namespace Hosting
} // namespace VST3

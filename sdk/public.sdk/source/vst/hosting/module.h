// Loading a VST3 bundle and reading its plug-in factory.
//
// Module::create opens a bundle (or a plain shared object), runs its entry function and takes
// its factory; destroying the last reference to the Module releases the factory, runs the exit
// function and unloads the code. PluginFactory and ClassInfo wrap the factory interfaces in
// value types.
//
// Threads: a Module and its factory are used from the thread that created them (the settings
// thread in the module, the only thread in the scanner); the types here take no locks.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "public.sdk/source/vst/utility/optional.h"
#include "public.sdk/source/vst/utility/uid.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VST3 {
namespace Hosting {

// The factory's own description (PFactoryInfo) with text accessors.
class FactoryInfo {
  public:
    using PFactoryInfo = Steinberg::PFactoryInfo;

    FactoryInfo() noexcept {}
    FactoryInfo(PFactoryInfo&& other) noexcept : info(other) {}

    std::string vendor() const noexcept;
    std::string url() const noexcept;
    std::string email() const noexcept;
    Steinberg::int32 flags() const noexcept { return info.flags; }
    bool classesDiscardable() const noexcept {
        return (info.flags & PFactoryInfo::kClassesDiscardable) != 0;
    }
    bool licenseCheck() const noexcept { return (info.flags & PFactoryInfo::kLicenseCheck) != 0; }
    bool componentNonDiscardable() const noexcept {
        return (info.flags & PFactoryInfo::kComponentNonDiscardable) != 0;
    }

    PFactoryInfo& get() noexcept { return info; }

  private:
    PFactoryInfo info{};
};

// One class of a factory, read from the richest class info the factory offers
// (PClassInfoW, then PClassInfo2, then PClassInfo).
class ClassInfo {
  public:
    using SubCategories = std::vector<std::string>;
    using PClassInfo = Steinberg::PClassInfo;
    using PClassInfo2 = Steinberg::PClassInfo2;
    using PClassInfoW = Steinberg::PClassInfoW;

    struct Data {
        UID classID;
        int32_t cardinality{0};
        std::string category;
        std::string name;
        std::string vendor;
        std::string version;
        std::string sdkVersion;
        SubCategories subCategories;
        Steinberg::uint32 classFlags{0};
    };

    ClassInfo() noexcept {}
    explicit ClassInfo(const PClassInfo& info) noexcept;
    explicit ClassInfo(const PClassInfo2& info) noexcept;
    explicit ClassInfo(const PClassInfoW& info) noexcept;

    const UID& ID() const noexcept { return data.classID; }
    int32_t cardinality() const noexcept { return data.cardinality; }
    const std::string& category() const noexcept { return data.category; }
    const std::string& name() const noexcept { return data.name; }
    const std::string& vendor() const noexcept { return data.vendor; }
    const std::string& version() const noexcept { return data.version; }
    const std::string& sdkVersion() const noexcept { return data.sdkVersion; }
    // The factory's sub-category text split at "|".
    const SubCategories& subCategories() const noexcept { return data.subCategories; }
    // The sub-categories joined again with "|".
    std::string subCategoriesString() const noexcept;
    Steinberg::uint32 classFlags() const noexcept { return data.classFlags; }

    Data& get() noexcept { return data; }

  private:
    void parseSubCategories(const std::string& text) noexcept;
    template <typename Info> void fillFromVersion2(const Info& info) noexcept;
    Data data{};
};

class PluginFactory {
  public:
    using ClassInfos = std::vector<ClassInfo>;
    using PluginFactoryPtr = Steinberg::IPtr<Steinberg::IPluginFactory>;

    explicit PluginFactory(const PluginFactoryPtr& factory) noexcept : factory(factory) {}

    // Hands the host context to a factory that implements IPluginFactory3; others ignore it.
    void setHostContext(Steinberg::FUnknown* context) const noexcept;

    // These ask the bundle's code, which may throw: the exception reaches the caller (the
    // scanner reports it and ends the scan).
    FactoryInfo info() const;
    uint32_t classCount() const;
    // One entry per class whose info the factory could give, in factory order. A class without
    // a vendor of its own takes the factory's vendor.
    ClassInfos classInfos() const;

    // Creates an instance of the class and asks it for T; null when either step fails.
    template <typename T> Steinberg::IPtr<T> createInstance(const UID& classID) const noexcept {
        if (!factory)
            return nullptr;
        T* object = nullptr;
        if (factory->createInstance(classID.data(), T::iid, reinterpret_cast<void**>(&object)) ==
                Steinberg::kResultTrue &&
            object)
            return Steinberg::owned(object);
        return nullptr;
    }

    const PluginFactoryPtr& get() const noexcept { return factory; }

  private:
    PluginFactoryPtr factory;
};

class Module {
  public:
    using Ptr = std::shared_ptr<Module>;

    // Loads the bundle at path: <path>/Contents/x86_64-linux/<stem>.so, or path itself when it
    // is a shared object file. On failure returns null and says what failed in
    // errorDescription.
    static Ptr create(const std::string& path, std::string& errorDescription);

    // The last element of the path given to create.
    const std::string& getName() const noexcept { return name; }
    const std::string& getPath() const noexcept { return path; }
    const PluginFactory& getFactory() const noexcept { return factory; }

    virtual ~Module() noexcept = default;

  protected:
    virtual bool load(const std::string& path, std::string& errorDescription) = 0;

    PluginFactory factory{nullptr};
    std::string name;
    std::string path;
};

} // namespace Hosting
} // namespace VST3

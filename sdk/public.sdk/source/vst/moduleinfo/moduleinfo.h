#pragma once
// The module information of a VST3 bundle (Contents/Resources/moduleinfo.json): what a host
// can learn about the bundle's classes without running its code.
#include <cstdint>
#include <string>
#include <vector>

namespace Steinberg {

struct ModuleInfo {
    struct FactoryInfo {
        std::string vendor;
        std::string url;
        std::string email;
        // PFactoryInfo flags: bit 0 classes discardable, bit 3 component non discardable,
        // bit 4 unicode.
        int32_t flags{0};
    };

    struct Snapshot {
        double scaleFactor{1.};
        std::string path;
    };
    using SnapshotList = std::vector<Snapshot>;

    struct ClassInfo {
        std::string cid;
        std::string category;
        std::string name;
        std::string vendor;
        std::string version;
        std::string sdkVersion;
        std::vector<std::string> subCategories;
        SnapshotList snapshots;
        int32_t cardinality{0x7FFFFFFF};
        uint32_t flags{0};
    };

    // A class id that replaces older ones (for projects saved with the old ids).
    struct Compatibility {
        std::string newCID;
        std::vector<std::string> oldCID;
    };

    using ClassList = std::vector<ClassInfo>;
    using CompatibilityList = std::vector<Compatibility>;

    std::string name;
    std::string version;
    FactoryInfo factoryInfo;
    ClassList classes;
    CompatibilityList compatibility;
};

} // namespace Steinberg

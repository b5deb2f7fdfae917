// Class information from a bundle's factory, through the shared module table.
#include "hosting/bundle_class_info.h"

#include "hosting/bundle_modules.h"
#include "sdk/orvane/class_id_text.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

bool describeBundleClass(const std::string& path, const std::string& classId, std::string& vendor,
                         std::string& subCategories) {
    if (path.empty())
        return false;
    std::string error;
    VST3::Hosting::Module::Ptr module = sharedBundleModule(path, error);
    if (!module)
        return false;
    try {
        for (const VST3::Hosting::ClassInfo& info : module->getFactory().classInfos()) {
            if (info.category() == kVstAudioEffectClass &&
                classIdText(info.ID().data()) == classId) {
                vendor = info.vendor();
                subCategories = info.subCategoriesString();
                return true;
            }
        }
    } catch (...) {
        // The factory's own code threw: nothing is known of the class.
    }
    return false;
}

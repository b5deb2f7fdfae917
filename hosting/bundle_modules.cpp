#include "hosting/bundle_modules.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

struct LoadedModules {
    // Held while a bundle loads and while one is let go, so that a bundle's exit function
    // never runs at the same time as its entry function for a new user. Recursive: letting go
    // may happen on a thread that is already inside.
    std::recursive_mutex mutex;
    std::map<std::string, std::weak_ptr<VST3::Hosting::Module>> byPath;
};

// Destroyed when the host unloads the module, by which time every effect (and with it every
// module it held) is gone; what is left then are entries whose modules have ended.
LoadedModules& loadedModules() {
    static LoadedModules modules;
    return modules;
}

} // namespace

VST3::Hosting::Module::Ptr sharedBundleModule(const std::string& path, std::string& errorText) {
    LoadedModules& modules = loadedModules();
    std::lock_guard<std::recursive_mutex> lock(modules.mutex);
    auto found = modules.byPath.find(path);
    if (found != modules.byPath.end()) {
        if (VST3::Hosting::Module::Ptr module = found->second.lock())
            return module;
        modules.byPath.erase(found);
    }
    VST3::Hosting::Module::Ptr loaded = VST3::Hosting::Module::create(path, errorText);
    if (!loaded)
        return nullptr;
    // The last user lets go under the lock: the module (and the bundle's exit function) ends
    // there.
    auto* keeper = new VST3::Hosting::Module::Ptr(loaded);
    VST3::Hosting::Module::Ptr shared(loaded.get(), [keeper, path](VST3::Hosting::Module*) {
        LoadedModules& all = loadedModules();
        std::lock_guard<std::recursive_mutex> release(all.mutex);
        delete keeper;
        auto entry = all.byPath.find(path);
        if (entry != all.byPath.end() && entry->second.expired())
            all.byPath.erase(entry);
    });
    loaded.reset();
    modules.byPath[path] = shared;
    return shared;
}

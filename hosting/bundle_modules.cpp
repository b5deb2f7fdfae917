#include "hosting/bundle_modules.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

struct LoadedModules {
    // Held while a bundle loads and while one is let go, so that a bundle's exit function
    // never runs at the same time as its entry function for a new user. Recursive: letting go
    // may happen on a thread that is already inside.
    std::recursive_mutex mutex;
    std::map<std::string, std::weak_ptr<VST3::Hosting::Module>> byPath;
};

LoadedModules& loadedModules() {
    // Never destroyed, so it outlives every static destructor; made in static storage rather
    // than on the heap, because a heap object that only a global of ours points at is lost
    // once the host unloads the module, and the leak checker of sanitizer builds says so.
    alignas(LoadedModules) static unsigned char storage[sizeof(LoadedModules)];
    static LoadedModules* modules = new (storage) LoadedModules();
    return *modules;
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
        LoadedModules& table = loadedModules();
        std::lock_guard<std::recursive_mutex> release(table.mutex);
        // The record goes with the module: nothing of a bundle let go stays allocated.
        auto record = table.byPath.find(path);
        if (record != table.byPath.end() && record->second.expired())
            table.byPath.erase(record);
        delete keeper;
    });
    loaded.reset();
    modules.byPath[path] = shared;
    return shared;
}

// Linux bundle loading: X.vst3/Contents/x86_64-linux/X.so through dlopen.
#include "public.sdk/source/vst/hosting/module.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace VST3 {
namespace Hosting {

namespace {

using ModuleEntryFunc = bool (*)(void*);
using ModuleExitFunc = bool (*)();
using GetFactoryProc = Steinberg::IPluginFactory* (*)();

constexpr const char* architectureFolder = "x86_64-linux";

// stat follows symbolic links, so a link to a regular file counts; a path that is missing or
// cannot be examined gives false.
bool isRegularFile(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// "/a/b/Gain.vst3/" -> "Gain.vst3"
std::string lastPathElement(std::string path) {
    // Stops at one character so that "/" is not emptied here; its last element then comes out as
    // an empty string.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot only: "Gain.v2.vst3" gives "Gain.v2". A name whose only dot is its first
// character, such as ".vst3", is kept whole.
std::string withoutExtension(const std::string& element) {
    const size_t dot = element.rfind('.');
    return (dot == std::string::npos || dot == 0) ? element : element.substr(0, dot);
}

// Lifecycle of the loaded code, so that teardown undoes exactly what load did.
enum class LoadState {
    Unloaded, // nothing opened
    Opened,   // dlopen succeeded; the entry function has not run or has failed
    Entered,  // ModuleEntry returned true; ModuleExit is owed before dlclose
};

// load moves state forward as each stage succeeds and the destructor reads it, so a load that
// fails partway needs no clean-up of its own.
class LinuxModule : public Module {
  public:
    ~LinuxModule() noexcept override {
        // The factory belongs to the code about to be unloaded: release it first.
        factory = PluginFactory(nullptr);
        // Must come before dlclose, since the exit function lives in the library being closed.
        if (state == LoadState::Entered && moduleExit)
            moduleExit();
        if (state != LoadState::Unloaded)
            dlclose(handle);
    }

  protected:
    // All three exports are looked up before ModuleEntry is called, so a library lacking one of
    // them is never entered.
    bool load(const std::string& inPath, std::string& errorDescription) override {
        std::string soPath;
        if (!findSharedObject(inPath, soPath, errorDescription))
            return false;

        // Clears any older error, so the text read below belongs to this dlopen.
        dlerror();
        // RTLD_LOCAL keeps this library's symbols from resolving references in libraries loaded
        // later; plug-ins all export the same entry names. RTLD_LAZY leaves functions unbound
        // until their first call.
        handle = dlopen(soPath.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            errorDescription = std::string("dlopen failed: ") + (reason ? reason : "unknown error");
            return false;
        }
        // From here on the destructor closes the handle, also when a later step returns false.
        state = LoadState::Opened;

        auto moduleEntry = symbol<ModuleEntryFunc>("ModuleEntry");
        if (!moduleEntry) {
            errorDescription =
                "The shared library does not export the required 'ModuleEntry' function";
            return false;
        }
        moduleExit = symbol<ModuleExitFunc>("ModuleExit");
        if (!moduleExit) {
            errorDescription =
                "The shared library does not export the required 'ModuleExit' function";
            return false;
        }
        auto getFactory = symbol<GetFactoryProc>("GetPluginFactory");
        if (!getFactory) {
            errorDescription =
                "The shared library does not export the required 'GetPluginFactory' function";
            return false;
        }
        if (!moduleEntry(handle)) {
            errorDescription = "Calling 'ModuleEntry' failed";
            return false;
        }
        // Set before the factory is requested, so that ModuleExit still runs if GetPluginFactory
        // returns null.
        state = LoadState::Entered;

        // GetPluginFactory hands over one reference.
        auto created = Steinberg::owned(getFactory());
        if (!created) {
            errorDescription = "Calling 'GetPluginFactory' returned nullptr";
            return false;
        }
        // The member takes its own reference and created drops its one on return, which leaves the
        // module's factory holding the library's object.
        factory = PluginFactory(created);
        return true;
    }

  private:
    // Null when the name is not found. T must match the function's real signature, as the cast
    // checks nothing.
    template <typename T> T symbol(const char* name) {
        return reinterpret_cast<T>(dlsym(handle, name));
    }

    static bool findSharedObject(const std::string& inPath, std::string& soPath,
                                 std::string& errorDescription) {
        if (isDirectory(inPath)) {
            // The library must bear the folder's name: "/x/Gain.vst3/" leads to
            // "/x/Gain.vst3/Contents/x86_64-linux/Gain.so", and a folder renamed to "Gain2.vst3"
            // is searched for "Gain2.so".
            const std::string stem = withoutExtension(lastPathElement(inPath));
            std::string bundle = inPath;
            while (bundle.size() > 1 && bundle.back() == '/')
                bundle.pop_back();
            soPath = bundle + "/Contents/" + architectureFolder + "/" + stem + ".so";
            if (!isRegularFile(soPath)) {
                errorDescription = "The bundle " + inPath + " has no shared library at " + soPath;
                return false;
            }
            return true;
        }
        // A plain file is accepted under any name; whether it really is a library shows only at
        // dlopen.
        if (isRegularFile(inPath)) {
            soPath = inPath;
            return true;
        }
        errorDescription = inPath + " is neither a VST3 bundle nor a shared library";
        return false;
    }

    void* handle{nullptr};
    ModuleExitFunc moduleExit{nullptr};
    LoadState state{LoadState::Unloaded};
};

} // namespace

Module::Ptr Module::create(const std::string& path, std::string& errorDescription) {
    // Held as a Module because load is protected in LinuxModule and can be called here only
    // through the base class.
    std::shared_ptr<Module> module = std::make_shared<LinuxModule>();
    // Returning null destroys the module, whose destructor undoes whatever load had reached.
    if (!module->load(path, errorDescription))
        return nullptr;
    // The path is kept as given, trailing slashes included, while the name drops them:
    // "/x/Gain.vst3/" is named "Gain.vst3".
    module->path = path;
    module->name = lastPathElement(path);
    return module;
}

} // namespace Hosting
} // namespace VST3

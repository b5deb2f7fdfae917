// Loading, listing and unloading modules; their configuration and data folders and locale.
// The application opens, loads and unloads modules on one thread (its main thread); a module
// may ask for its paths and locale from any thread.
#include <tavlo/base.h>
#include <tavlo/module.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "owned-text.h"
#include "source-types.h"
#include "thread-affinity.h"

namespace {

using SetPointerFn = void (*)(tavlo_module_t*);
using VersionFn = uint32_t (*)();
using LoadFn = bool (*)();
using VoidFn = void (*)();
using SetLocaleFn = void (*)(const char*);
using DescriptionFn = const char* (*)();

} // namespace

// Where a module is in its life.
enum class ModuleState {
    Opened,   // dlopen'ed, handed its pointer and locale; load not called yet
    Loaded,   // load returned true: the module runs and will get unload
    Declined, // load returned false: the module counts as not loaded, gets no unload
};

// Created by tavlo_open_module and deleted only through closeModule. The texts and function
// pointers are filled in before the module's own code is called and stay unchanged afterwards;
// only state moves on.
struct tavlo_module {
    std::string path;
    std::string fileName; // "orvane.so"
    std::string name;     // "orvane": names the configuration folder
    // Empty when the opener passed no data path; path requests for the module then return null.
    std::string dataPath;
    void* handle = nullptr;
    ModuleState state = ModuleState::Opened;

    // The first three are required exports, so they are non-null in every registered module. The
    // rest are null when the module does not export them and must be tested before each call.
    SetPointerFn setPointer = nullptr;
    VersionFn version = nullptr;
    LoadFn load = nullptr;
    VoidFn unload = nullptr;
    SetLocaleFn setLocale = nullptr;
    VoidFn freeLocale = nullptr;
    DescriptionFn description = nullptr;
    DescriptionFn displayName = nullptr;
};

namespace {

// The lock guards the list and the locale, not the fields of the modules in the list. It is not
// recursive, so no module code or callback may run while it is held.
struct ModuleRegistry {
    tavlo::ThreadAffinity loaderThread; // open, init and unload: the application's main thread
    std::mutex lock;
    std::vector<tavlo_module*> modules; // opening order
    std::string locale = "en-US";
};

// Built on first use, which C++ makes safe between threads and independent of the order in which
// static objects are initialised.
ModuleRegistry& registry() {
    static ModuleRegistry instance;
    return instance;
}

// A missing export gives a null pointer, which is how the opener tells optional exports from
// absent required ones.
template <typename Fn> Fn symbol(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the first dot, not the last: "orvane.1.so" becomes "orvane". A name that starts with a
// dot is kept whole, so the result is not empty for it.
std::string withoutExtension(const std::string& fileName) {
    size_t dot = fileName.find('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

// $XDG_CONFIG_HOME, or $HOME/.config; a relative XDG_CONFIG_HOME is ignored as the XDG rules
// say. Empty when no home can be found.
std::string configHome() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.config";
    // Last resort when HOME is unset or empty: the home directory from the user database.
    if (passwd* user = getpwuid(getuid()); user && user->pw_dir && *user->pw_dir)
        return std::string(user->pw_dir) + "/.config";
    return {};
}

// Does not touch the registry: the module must never have been added or must already have been
// taken out. After dlclose its function pointers lead nowhere, so any last call into the module
// has to come before this.
void closeModule(tavlo_module* module) {
    if (module->handle)
        dlclose(module->handle);
    delete module;
}

} // namespace

extern "C" {

char* tavlo_module_get_config_path(tavlo_module_t* module, const char* file) {
    if (!module)
        return nullptr;
    std::string home = configHome();
    if (home.empty())
        return nullptr;
    // For example, home "/home/u/.config", module "orvane" and file "a.json" give
    // "/home/u/.config/tavlo/plugin_config/orvane/a.json". A null file gives the folder with its
    // trailing slash. The folder is not created here.
    std::string path = home + "/tavlo/plugin_config/" + module->name + "/";
    if (file)
        path += file;
    return tavlo::newOwnedText(path);
}

char* tavlo_get_config_home(void) {
    std::string home = configHome();
    return home.empty() ? nullptr : tavlo::newOwnedText(home);
}

char* tavlo_module_get_data_path(tavlo_module_t* module, const char* file) {
    if (!module || module->dataPath.empty())
        return nullptr;
    std::string path = module->dataPath;
    if (path.back() != '/')
        path += '/';
    if (file)
        path += file;
    return tavlo::newOwnedText(path);
}

tavlo_text_lookup_t* tavlo_module_load_locale(tavlo_module_t* module, const char* default_locale,
                                              const char* locale) {
    if (!module)
        return nullptr;
    auto localeFile = [module](const char* name) {
        std::string file = std::string("locale/") + name + ".ini";
        char* path = tavlo_module_get_data_path(module, file.c_str());
        // The path is null for a module without a data path, and a std::string must not be built
        // from null.
        std::string result = path ? path : "";
        tavlo_free(path);
        return result;
    };
    tavlo_text_lookup_t* lookup = tavlo_text_lookup_create(nullptr);
    bool any = false;
    if (default_locale && *default_locale)
        any = tavlo_text_lookup_add(lookup, localeFile(default_locale).c_str());
    // Skipped when both names are equal, so the same file is not added twice. The add stands
    // before "|| any" on purpose: the other way round, a default file that was found would
    // short-circuit and the locale's file would never be read.
    if (locale && *locale && !(default_locale && std::strcmp(locale, default_locale) == 0))
        any = tavlo_text_lookup_add(lookup, localeFile(locale).c_str()) || any;
    if (!any) {
        tavlo_text_lookup_destroy(lookup);
        return nullptr;
    }
    return lookup;
}

const char* tavlo_get_module_name(const tavlo_module_t* module) {
    if (!module)
        return nullptr;
    if (module->displayName)
        if (const char* name = module->displayName())
            return name;
    return module->name.c_str();
}

int tavlo_open_module(tavlo_module_t** result, const char* path, const char* data_path) {
    registry().loaderThread.check();
    // Cleared before anything can fail, so the caller gets null with every error code.
    if (result)
        *result = nullptr;
    if (!result || !path)
        return TAVLO_MODULE_ERROR;
    struct stat info {};
    if (stat(path, &info) != 0)
        return TAVLO_MODULE_FILE_NOT_FOUND;

    // RTLD_NOW resolves function symbols at once, so an unresolved one fails here and not at some
    // later call. RTLD_LOCAL keeps the module's exports, which have the same names in every
    // module, out of the symbol lookup of others.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        tavlo_log(TAVLO_LOG_ERROR, "Module '%s' could not be opened: %s", path, dlerror());
        return TAVLO_MODULE_ERROR;
    }
    auto* module = new tavlo_module;
    module->handle = handle;
    module->path = path;
    module->fileName = baseName(module->path);
    module->name = withoutExtension(module->fileName);
    module->dataPath = data_path ? data_path : "";
    module->setPointer = symbol<SetPointerFn>(handle, "tavlo_module_set_pointer");
    module->version = symbol<VersionFn>(handle, "tavlo_module_ver");
    module->load = symbol<LoadFn>(handle, "tavlo_module_load");
    module->unload = symbol<VoidFn>(handle, "tavlo_module_unload");
    module->setLocale = symbol<SetLocaleFn>(handle, "tavlo_module_set_locale");
    module->freeLocale = symbol<VoidFn>(handle, "tavlo_module_free_locale");
    module->description = symbol<DescriptionFn>(handle, "tavlo_module_description");
    module->displayName = symbol<DescriptionFn>(handle, "tavlo_module_name");

    if (!module->setPointer || !module->version || !module->load) {
        tavlo_log(TAVLO_LOG_ERROR, "Module '%s' lacks a required export", path);
        closeModule(module);
        return TAVLO_MODULE_MISSING_EXPORTS;
    }
    module->setPointer(module);
    uint32_t version = module->version();
    // The top byte is the major version and the next one the minor: 0x02050000 reads as 2.5. Only
    // the major has to match; a different minor is accepted.
    if ((version >> 24) != LIBTAVLO_API_MAJOR_VER) {
        tavlo_log(TAVLO_LOG_ERROR,
                  "Module '%s' was built for libtavlo API %u.%u, this is %u.%u; not loading it",
                  path, version >> 24, (version >> 16) & 0xff, unsigned(LIBTAVLO_API_MAJOR_VER),
                  unsigned(LIBTAVLO_API_MINOR_VER));
        closeModule(module);
        return TAVLO_MODULE_INCOMPATIBLE_VER;
    }
    // Has to stay ahead of the guard below: tavlo_get_locale takes the same lock, and the module's
    // code may call back into the library.
    if (module->setLocale)
        module->setLocale(tavlo_get_locale());

    ModuleRegistry& modules = registry();
    std::lock_guard<std::mutex> guard(modules.lock);
    // Registered last, so enumeration never meets a module that was rejected.
    modules.modules.push_back(module);
    *result = module;
    return TAVLO_MODULE_SUCCESS;
}

bool tavlo_init_module(tavlo_module_t* module) {
    registry().loaderThread.check();
    // load runs at most once per module. A repeated call just reports the earlier outcome: true
    // for Loaded, false for Declined.
    if (!module || module->state != ModuleState::Opened)
        return module && module->state == ModuleState::Loaded;
    tavlo::setLoadingModule(module);
    bool loaded = module->load();
    tavlo::setLoadingModule(nullptr);
    // A declined module stays open and registered: enumeration still visits it, and its code is
    // closed only by tavlo_unload_modules.
    module->state = loaded ? ModuleState::Loaded : ModuleState::Declined;
    if (!loaded)
        tavlo_log(TAVLO_LOG_INFO, "Module '%s' declined to load", module->fileName.c_str());
    return loaded;
}

bool tavlo_module_is_loaded(const tavlo_module_t* module) {
    return module && module->state == ModuleState::Loaded;
}

const char* tavlo_get_module_file_name(const tavlo_module_t* module) {
    return module ? module->fileName.c_str() : nullptr;
}

const char* tavlo_get_module_description(const tavlo_module_t* module) {
    return module && module->description ? module->description() : nullptr;
}

// Visits modules in opening order, whatever their state, until the callback returns false. The
// callback runs on a copy without the lock, so it may call functions that take it. The copy holds
// bare pointers, so no module may be unloaded until the enumeration ends.
void tavlo_enum_modules(bool (*callback)(void* param, tavlo_module_t* module), void* param) {
    if (!callback)
        return;
    std::vector<tavlo_module*> modules;
    {
        ModuleRegistry& all = registry();
        std::lock_guard<std::mutex> guard(all.lock);
        modules = all.modules;
    }
    for (tavlo_module* module : modules)
        if (!callback(param, module))
            break;
}

void tavlo_set_locale(const char* locale) {
    ModuleRegistry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    // Null or empty restores the default. Modules already open are not told; the new value reaches
    // those opened later.
    all.locale = locale && *locale ? locale : "en-US";
}

const char* tavlo_get_locale(void) {
    ModuleRegistry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    return all.locale.c_str();
}

void tavlo_unload_modules(void) {
    registry().loaderThread.check();
    std::vector<tavlo_module*> modules;
    {
        ModuleRegistry& all = registry();
        std::lock_guard<std::mutex> guard(all.lock);
        // Emptying the registry first means that module code running below finds no half-unloaded
        // modules by enumeration, and that a second call has nothing to do.
        modules.swap(all.modules);
    }
    // Last opened goes first, so a module that relies on an earlier one can still reach it in its
    // unload.
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
        tavlo_module* module = *it;
        if (module->state == ModuleState::Loaded && module->unload)
            module->unload();
        // Called in every state, unlike unload, because the locale was handed over at opening,
        // before load was asked.
        if (module->freeLocale)
            module->freeLocale();
        // The module's types point into its code, which is about to go.
        tavlo::dropSourceTypesOf(module);
        closeModule(module);
    }
}

} // extern "C"

// The module's entry points: the exports the host finds by name, and the order of work at load
// and unload.
#include <cstdint>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <tavlo/base.h>
#include <tavlo/frontend-api.h>
#include <tavlo/module.h>

#include "discovery/scanner_launcher.h"
#include "hosting/vst3_host_app.h"
#include "locale/module_text.h"
#include "module/filter_registration.h"
#include "module/module_state.h"

namespace {
constexpr const char* kModuleVersion = "1.0.0";
tavlo_module_t* moduleHandle = nullptr;
// Effects hand their destruction to the main thread and release their parts with further
// deferred deletions; a few rounds settle them.
constexpr int kDeferredDeleteRounds = 4;

// On the main thread: runs the deferred destruction of effects released until now (the last
// reference to a filter can go with the scan reader that stopScanner joins), so that none is
// left pending once the module's code is unloaded. Elsewhere nothing can be run for them.
void destroyReleasedEffects() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || app->thread() != QThread::currentThread())
        return;
    for (int round = 0; round < kDeferredDeleteRounds; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

tavlo_module_t* orvaneModuleHandle() {
    return moduleHandle;
}

extern "C" {

// Host thread that opens the module, before anything else.
TAVLO_EXPORT void tavlo_module_set_pointer(tavlo_module_t* module) {
    moduleHandle = module;
}

TAVLO_EXPORT uint32_t tavlo_module_ver(void) {
    return LIBTAVLO_API_VER;
}

TAVLO_EXPORT const char* tavlo_module_description(void) {
    return "VST3 audio plugin";
}

// The host's locale calls (one host thread, never during load or unload).
TAVLO_EXPORT void tavlo_module_set_locale(const char* locale) {
    setModuleLocale(orvaneModuleHandle(), locale);
}
TAVLO_EXPORT void tavlo_module_free_locale(void) {
    freeModuleLocale();
}
TAVLO_EXPORT bool tavlo_module_get_string(const char* key, const char** out) {
    return findModuleText(key, out);
}

// Host's load thread.
TAVLO_EXPORT bool tavlo_module_load(void) {
    if (tavlo_frontend_is_safe_mode_enabled()) {
        tavlo_log(TAVLO_LOG_INFO, "VST3 plugin disabled in safe mode");
        return false;
    }
    createHostApp();
    if (!startScanner(orvaneModuleHandle(), nullptr))
        tavlo_log(TAVLO_LOG_WARNING, "Orvane: no VST3 found or scanner could not be started.");
    registerVst3Filter();
    tavlo_log(TAVLO_LOG_INFO, "Orvane filter loaded successfully (version %s)", kModuleVersion);
    return true;
}

// Host's unload thread, after every filter instance is gone.
TAVLO_EXPORT void tavlo_module_unload(void) {
    stopScanner();
    destroyReleasedEffects();
    hostApp.reset();
}
}

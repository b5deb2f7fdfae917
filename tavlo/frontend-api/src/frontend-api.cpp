// The front end's services to modules. The application sets them on its main thread at start
// (safe mode before modules load, the window once it exists); modules read them on any thread.
#include <tavlo/frontend-api.h>

#include <atomic>

namespace {
std::atomic<bool> safeMode{false};
std::atomic<void*> mainWindow{nullptr};
} // namespace

extern "C" {

bool tavlo_frontend_is_safe_mode_enabled(void) {
    return safeMode.load();
}

void* tavlo_frontend_get_main_window(void) {
    return mainWindow.load();
}

void tavlo_frontend_set_safe_mode(bool enabled) {
    safeMode.store(enabled);
}

void tavlo_frontend_set_main_window(void* window) {
    mainWindow.store(window);
}

} // extern "C"

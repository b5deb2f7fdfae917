#pragma once
/* The front end's services to modules. */
#include <stdbool.h>

#include <tavlo/export.h>

TAVLO_BEGIN_C

/* True when the application runs with --safe-mode: modules that host third-party code decline
 * to load. */
TAVLO_EXPORT bool tavlo_frontend_is_safe_mode_enabled(void);
/* The main window, a QWidget*, or NULL when the application runs headless. UI thread. */
TAVLO_EXPORT void* tavlo_frontend_get_main_window(void);

/* Application side. */
TAVLO_EXPORT void tavlo_frontend_set_safe_mode(bool enabled);
TAVLO_EXPORT void tavlo_frontend_set_main_window(void* window);

TAVLO_END_C

#pragma once
// Module-wide state that other subsystems reach: the host's handle for this module.
#include <tavlo/module.h>

// The handle given by tavlo_module_set_pointer (null before). Any thread; set once at start.
tavlo_module_t* orvaneModuleHandle();

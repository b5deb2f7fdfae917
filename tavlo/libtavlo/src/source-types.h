#pragma once
// Registry of source types, shared with the module loader: types registered while a module's
// load entry runs belong to that module and are dropped before its code is unloaded.
#include <tavlo/module.h>
#include <tavlo/source.h>

namespace tavlo {
// Thread that runs tavlo_init_module: marks the module whose load entry is running.
void setLoadingModule(tavlo_module_t* module);
// Thread that unloads modules, after the module's unload entry: frees the type data of the
// module's types and forgets them.
void dropSourceTypesOf(tavlo_module_t* module);
} // namespace tavlo

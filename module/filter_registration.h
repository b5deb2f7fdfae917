#pragma once
// Registration of the vst3_filter source type (called from the module's load entry).

// The filter type's display name: the module text for "VST3.Plugin". type_data is unused.
const char* vst3GetName(void* typeData);

// Fills the type description and registers it with the host.
void registerVst3Filter();

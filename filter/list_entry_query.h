#pragma once
// The filter type's answer to "vst3_list_entry" (no instance needed), from the module's
// plug-in list alone: no bundle is opened. Arguments "class_id" and, optionally, "path" (the
// bundle preferred when several claim the id). Answers "found" and, for a found entry,
// "name", "path", "plugin_name", "is_fx", "probed"; for a probed one also "vendor",
// "sub_categories", "probe_error" (empty when the class set up), "layouts" ([{"host_channels",
// "input_channels", "output_channels"}] for every host layout the main buses accept),
// "sidechain_channels", "latency_samples" (at 48 kHz), "fixed_block_frames", "has_editor",
// "parameter_count", "program_count". UI thread (any thread holding no lock would do).
#include <optional>

#include <tavlo/data.h>

#include "discovery/plugin_info.h"

void answerListEntry(tavlo_data_t* arguments, tavlo_data_t* answer);

// The list entry for the class, or nothing when there is no list or no such entry.
std::optional<VST3PluginInfo> listEntryFor(tavlo_data_t* arguments);

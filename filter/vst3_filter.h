#pragma once
// The vst3_filter callbacks the host calls, and the operations update is built from.
#include <memory>

#include <tavlo/tavlo.h>

struct Vst3AudioData;
class VST3Plugin;

// Settings thread. Allocates the record with the host's audio format and runs update once.
void* vst3Create(tavlo_data_t* settings, tavlo_source_t* source);
// Settings thread. Stores the effect's state, bundle path and name in the settings.
void vst3Save(void* data, tavlo_data_t* settings);
// Settings thread, after the host took the filter out of its chain. Frees the buffers at once
// and the record once the effect has been destroyed on the main thread.
void vst3Destroy(void* data);
// Settings thread (and from create). Loads, switches or unloads the chosen effect.
void vst3Update(void* data, tavlo_data_t* settings);
// Audio thread of the filtered source. Runs the effect in 10 ms blocks.
tavlo_audio_data* vst3FilterAudio(void* data, tavlo_audio_data* audio);

// Side-chain source's audio thread: queues the side-chain audio for the audio path.
void sidechainCapture(void* data, tavlo_source_t* source, const tavlo_audio_data* audio,
                      bool muted);
// Video thread: (re)connects the named side-chain source.
void vst3Tick(void* data, float seconds);

// Main thread. The filter's property sheet and its callbacks.
tavlo_properties_t* vst3GetProperties(void* data);
bool pluginSelectionModified(void* priv, tavlo_properties_t* props, tavlo_property_t* property,
                             tavlo_data_t* settings);
bool addSidechainCandidate(void* param, tavlo_source_t* source);
bool openEditorClicked(tavlo_properties_t* props, tavlo_property_t* property, void* data);
bool rescanClicked(tavlo_properties_t* props, tavlo_property_t* property, void* data);
// Main thread. "Open generic interface": the generic parameter window, for any loaded effect.
bool genericEditorClicked(tavlo_properties_t* props, tavlo_property_t* property, void* data);
// Main thread. Shows the generic window of `plugin` (made on the first call), or hides it
// when it is shown.
void toggleGenericEditor(Vst3AudioData* d, const std::shared_ptr<VST3Plugin>& plugin);
// UI thread. "Load preset…" / "Save preset…": a .vstpreset file chosen in a dialog that starts
// in the effect's preset folder; the state goes to (or comes from) the loaded effect.
bool loadPresetClicked(tavlo_properties_t* props, tavlo_property_t* property, void* data);
bool savePresetClicked(tavlo_properties_t* props, tavlo_property_t* property, void* data);
// UI thread. The sheet's list of the effect's own programs: added (or refilled) and shown when
// the loaded effect has programs to pick; a pick edits its program-change parameter.
void updateProgramList(tavlo_properties_t* props, Vst3AudioData* d,
                       const std::shared_ptr<VST3Plugin>& plugin, bool usable);
bool programPicked(void* priv, tavlo_properties_t* props, tavlo_property_t* property,
                   tavlo_data_t* settings);

// UI thread. Requests of the application ("settings_keys", "vst3_class_info", "vst3_status",
// "vst3_parameters", "vst3_set_parameter"; filter_query.cpp documents their keys).
bool vst3Query(void* data, const char* request, tavlo_data_t* arguments, tavlo_data_t* answer);

// Settings thread. Makes and loads an effect for the record's vst3Id and vst3Path; empty on
// failure. The returned pointer's deleter hands the effect to the main thread
// (deleteLater).
std::shared_ptr<VST3Plugin> createVST3Plugin(Vst3AudioData* d);
// Settings thread. Withdraws the current effect (stop, hide editor, deactivate).
void unloadPlugin(Vst3AudioData* d, tavlo_data_t* settings);

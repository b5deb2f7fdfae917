#pragma once
// The keys of a vst3_filter's settings and the identifiers of its property sheet, in one place.
namespace settings_key {

// The source type the module registers.
constexpr const char* kFilterType = "vst3_filter";

// Stored values.
constexpr const char* kPlugin = "vst3_plugin";               // class id text of the effect
constexpr const char* kPath = "vst3_path";                   // bundle path
constexpr const char* kName = "vst3_name";                   // display name
constexpr const char* kState = "vst3_state";                 // component state, hex text
constexpr const char* kControllerState = "vst3_ctrl_state";  // controller state, hex text
constexpr const char* kSidechainSource = "sidechain_source"; // side-chain source name

// Property sheet entries without stored values.
constexpr const char* kScanning = "vst3_scan";
constexpr const char* kOpenEditor = "vst3_open_gui";
constexpr const char* kNoView = "vst3_noview";
constexpr const char* kOpenGeneric = "vst3_open_generic"; // the generic parameter window
constexpr const char* kRescan = "vst3_rescan";
constexpr const char* kFailure = "vst3_error";
constexpr const char* kGivenUp = "vst3_given_up";         // why the scan gave the bundle up
constexpr const char* kScanProblem = "vst3_scan_problem"; // why the last scan failed
constexpr const char* kLinked = "vst3_linked";            // how a mono effect runs on a wider track
constexpr const char* kFixedBlock = "vst3_block"; // the fixed block of an effect that needs one
constexpr const char* kLoadPreset = "vst3_load_preset";
constexpr const char* kSavePreset = "vst3_save_preset";
// The sheet's program list: consumed when picked, never stored (filter_programs.cpp).
constexpr const char* kProgram = "vst3_program";
constexpr const char* kPresetProblem = "vst3_preset_problem"; // why "Load preset…" failed

} // namespace settings_key

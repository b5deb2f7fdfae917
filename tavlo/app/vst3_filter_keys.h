#pragma once
// The names the application drives a vst3_filter by: its source type, the keys of its settings
// and the entries of its property sheet. The application is the module's host and keeps its
// own copy of the names, here only; any thread.
namespace vst3_filter_keys {

constexpr const char* kFilterType = "vst3_filter";

// Stored settings.
constexpr const char* kPlugin = "vst3_plugin";               // class id text of the effect
constexpr const char* kPath = "vst3_path";                   // bundle path
constexpr const char* kName = "vst3_name";                   // display name
constexpr const char* kState = "vst3_state";                 // component state, hex text
constexpr const char* kControllerState = "vst3_ctrl_state";  // controller state, hex text
constexpr const char* kSidechainSource = "sidechain_source"; // side-chain source name

// Property sheet entries.
constexpr const char* kOpenEditor = "vst3_open_gui";
constexpr const char* kOpenGeneric = "vst3_open_generic"; // the module's generic window
constexpr const char* kRescan = "vst3_rescan";
constexpr const char* kFailure = "vst3_error";
constexpr const char* kScanning = "vst3_scan"; // shown while the scan runs
constexpr const char* kLinked = "vst3_linked";    // how a mono effect runs on a wider track
constexpr const char* kFixedBlock = "vst3_block"; // the fixed block of an effect that needs one

} // namespace vst3_filter_keys

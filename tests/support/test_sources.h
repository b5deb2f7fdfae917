#pragma once
// Input source types whose audio a test pushes by hand with tavlo_source_output_audio:
// "test_input" delivers audio, "test_video" has none (never a side-chain candidate).
// Registered once per process; test thread.
void registerTestInputTypes();

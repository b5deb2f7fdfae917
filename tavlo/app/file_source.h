#pragma once
// The application's own input source type, an audio file. The source only carries the
// file's path in its settings ("path"); the render command decodes the file and plays it
// through the source's filter chain from an audio thread of its own (ChainPlayer).

// Type id of the file source.
inline constexpr const char* fileSourceTypeId = "audio_file_source";
// Settings key of the file's path.
inline constexpr const char* fileSourcePathKey = "path";

// Main thread, before the modules load: registers the type with the host library.
void registerFileSourceType();

#pragma once
// The title of an effect's editor window.
#include <string>

struct Vst3AudioData;

// Main thread. "<filter source name>: VST3 Plugin - <class name>"; a filter without a source
// (or a source without a name) gives "" for the name.
std::string editorTitle(const Vst3AudioData* d, const std::string& className);

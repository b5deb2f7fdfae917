#pragma once
// Scenes: sources with their filter chains and settings, as a description (what a scene file
// holds, or what the command line asks for) and as the live sources made from it.
//
// Scene file (JSON):
//   { "sources": [ { "id": type, "name": name, "settings": {...},
//                    "filters": [ { "id": type, "name": name, "settings": {...} } ] } ] }
#include <string>
#include <vector>

#include <tavlo/source.h>

#include "data_ref.h"

struct FilterDescription {
    std::string typeId;
    std::string name;
    DataRef settings;
    // "enabled": false in the file: the window keeps the filter out of the chain, and so does
    // a render. The filter is still created, so that a saved scene keeps it.
    bool enabled = true;
};

struct SourceDescription {
    std::string typeId;
    std::string name;
    DataRef settings;
    std::vector<FilterDescription> filters;
};

struct SceneDescription {
    std::vector<SourceDescription> sources;
};

// Sources and filters made from a description; each pointer holds one strong reference.
struct LiveSource {
    tavlo_source_t* source = nullptr;
    std::vector<tavlo_source_t*> filters; // in chain order, each also added to the chain
};

struct LiveScene {
    std::vector<LiveSource> sources;
};

// Any thread: reads a scene file. CommandError (exit 2) when it is missing, does not parse,
// or describes no source.
SceneDescription readSceneFile(const std::string& path);
// Any thread: writes the saved scene data; CommandError (exit 1) on failure.
void writeSceneFile(const std::string& path, const DataRef& scene);

// Settings thread: creates every source, then its filters, and adds them to its chain. A
// type that is not registered is CommandError (exit 2) "unknown filter type" / "unknown
// source type"; whatever was created before is destroyed again.
LiveScene createScene(const SceneDescription& description);
// Settings thread: runs every source's and filter's save and collects the scene data.
DataRef saveScene(const LiveScene& scene);
// Settings thread: takes every filter out of its chain before its last release (so that
// destroy never runs while the chain may still call it), then releases the sources.
void destroyScene(LiveScene& scene);

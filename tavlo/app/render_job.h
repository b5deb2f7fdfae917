#pragma once
// One render as the render command and its batches run it: the settings, the scene and the
// open files of one input, and the steps from the command line to the written output.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include <tavlo/audio.h>

#include "audio_file_reader.h"
#include "render_options.h"
#include "scene.h"

class AppRuntime;
class EffectLoadLog;
class ModuleListWatcher;

struct RenderInputs {
    RenderOptions options;
    uint32_t sampleRate = 48000;
    tavlo_speaker_layout speakers = TAVLO_SPEAKERS_STEREO;
    SceneDescription description;
    size_t played = 0;
    size_t sidechain = 0;        // == description.sources.size(): none
    bool sidechainGiven = false; // --sidechain on the command line (not only in the scene)
    AudioFileReader input;
    AudioFileReader sidechainAudio;
};

// How one render tells what it did: alone, or as one file of a batch.
struct RenderReport {
    std::string prefix;                             // before each line, e.g. "in.wav: "
    bool showProgress = true;                       // its own progress bar (a batch has one)
    std::atomic<size_t>* framesSentTotal = nullptr; // a batch's count of input frames sent
    std::mutex* printLock = nullptr;                // keeps a job's lines together
};

// Any thread, before the host comes up for a single render: opens the input and the side-chain
// file and refuses outputs onto files the render reads. CommandError (exit 2).
void openRenderFiles(RenderInputs& inputs);

// Command thread, once per command: looks up effects named on the command line and applies
// their presets, and checks every filter type. CommandError (exit 2).
void prepareChain(AppRuntime& runtime, ModuleListWatcher& watcher, RenderInputs& inputs);

// A command thread (several at once in a batch): creates the scene's sources and effects,
// plays the input through them into the output, and prints the summary. Exit code: 0, or 1
// with one line per problem; CommandError when the render could not be done.
int renderPrepared(AppRuntime& runtime, RenderInputs& inputs, const EffectLoadLog& loadLog,
                   const RenderReport& report);

// Any thread, with --json: the record of a render that could not be done (status "failed").
void printFailedRecord(const RenderOptions& options, const std::string& problem);

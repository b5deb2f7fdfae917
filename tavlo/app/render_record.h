#pragma once
// What one render did, as `render --json` prints it: one JSON object per file on one line.
// Any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RenderRecord {
    std::string input;
    std::string output;
    size_t frames = 0;
    uint32_t rate = 0;
    std::string layout;
    std::vector<std::string> effectsRan;     // "vst3_filter (ZamCompX2)", in chain order
    std::vector<std::string> effectsSkipped; // "filter 'NAME'": disabled, not loaded or failed
    size_t latency = 0;
    bool latencyKept = false;
    double peakIn = 0.0, rmsIn = 0.0, peakOut = 0.0, rmsOut = 0.0; // linear
    double wallSeconds = 0.0;
    // "ok"; "problems": written, but something did not run as asked; "failed": not written.
    std::string status = "ok";
    std::vector<std::string> problems;
};

// {"input": ..., "output": ..., ...} without a line break; levels in dBFS (null for silence).
std::string renderRecordJson(const RenderRecord& record);

#pragma once
// What the end-to-end tests of the tavlo program share: running the binary with a
// configuration folder of its own and an empty VST3 folder, so that no effect installed on the
// machine takes part, and reading and writing WAV and JSON files.
#include <gtest/gtest.h>

#include <json/json.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "fixture_ids.h"

namespace fs = std::filesystem;

namespace app_test {
using Planes = std::vector<std::vector<float>>;

struct ProcessResult {
    int exitCode = -1; // exit status, or 128 + signal for a child ended by a signal
    std::string out;
    std::string err;
};

// The lines of text, without empty ones.
inline std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Some line of text holds part.
inline bool hasLineWith(const std::string& text, const std::string& part) {
    for (const std::string& line : nonEmptyLines(text))
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

struct WavContents {
    int sampleRate = 0;
    int format = 0;
    Planes planes;
};

inline void writeFloatWav(const fs::path& path, const Planes& planes, int sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = int(planes.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> interleaved;
    for (size_t f = 0; f < planes[0].size(); ++f) {
        for (const auto& plane : planes)
            interleaved.push_back(plane[f]);
    }
    sf_writef_float(file, interleaved.data(), sf_count_t(planes[0].size()));
    sf_close(file);
}

inline WavContents readWav(const fs::path& path) {
    WavContents contents;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return contents;
    contents.sampleRate = info.samplerate;
    contents.format = info.format;
    std::vector<float> interleaved(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    contents.planes.assign(size_t(info.channels), std::vector<float>(size_t(info.frames)));
    for (size_t f = 0; f < size_t(info.frames); ++f) {
        for (size_t c = 0; c < size_t(info.channels); ++c)
            contents.planes[c][f] = interleaved[f * size_t(info.channels) + c];
    }
    return contents;
}

// Audio that no processing leaves untouched by accident: full-scale pseudo-random values,
// different in every channel.
inline Planes testSignal(size_t channels, size_t frames) {
    Planes planes(channels, std::vector<float>(frames));
    uint32_t state = 12345;
    for (auto& plane : planes) {
        for (float& sample : plane) {
            state = state * 1664525u + 1013904223u;
            sample = float(state >> 8) / float(1u << 23) - 1.0f;
        }
    }
    return planes;
}

inline Json::Value readJson(const fs::path& path) {
    std::ifstream stream(path);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, stream, &root, &errors);
    return root;
}

// A scene of one file source "Input" (playing input; no path when input is empty) with one
// vst3_filter named filterName, whose settings the caller fills in (filterSettings).
inline Json::Value oneEffectScene(const std::string& input, const std::string& filterName) {
    Json::Value scene;
    Json::Value& source = scene["sources"][0];
    source["id"] = "audio_file_source";
    source["name"] = "Input";
    if (!input.empty())
        source["settings"]["path"] = input;
    Json::Value& filter = source["filters"][0];
    filter["id"] = "vst3_filter";
    filter["name"] = filterName;
    return scene;
}

// The settings of that one filter.
inline Json::Value& filterSettings(Json::Value& scene) {
    return scene["sources"][0]["filters"][0]["settings"];
}

// The first filter of the first source in a scene file.
inline Json::Value firstFilterSettings(const fs::path& scene) {
    return readJson(scene)["sources"][0]["filters"][0]["settings"];
}
} // namespace app_test

using namespace app_test;

class TavloApp : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavlo-app-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "vst3");
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        setenv("VST3_PATH", (dir_ / "vst3").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // workingDirectory: empty runs it where the test runs.
    ProcessResult tavlo(const std::vector<std::string>& arguments,
                        const std::string& workingDirectory = {}) {
        std::vector<std::string> argv{TAVLO_EXECUTABLE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildOptions options; // inherits this test's environment
        options.workingDirectory = workingDirectory;
        const ChildResult child = runChild(argv, options);
        return {child.signal ? 128 + child.signal : child.exitStatus, child.out, child.err};
    }
    fs::path path(const std::string& name) const { return dir_ / name; }

    // A 10 s stereo float WAV at 48 kHz.
    fs::path writeTenSecondInput() {
        fs::path input = path("in.wav");
        writeFloatWav(input, testSignal(2, 480000), 48000);
        return input;
    }

    fs::path dir_;
};

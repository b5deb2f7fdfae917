// End-to-end tests of the tavlo program: each test runs the built binary as a child process
// with a configuration folder of its own and an empty VST3 folder, so that no effect
// installed on the machine takes part.
#include <gtest/gtest.h>

#include <json/json.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "child_process.h"
#include "fixture_ids.h"

namespace fs = std::filesystem;

namespace {

// A segfault in a sanitizer build is caught by the sanitizer's own handler, which reports it
// and exits with its own status.
#if defined(__SANITIZE_ADDRESS__)
const char* const kSegfaultReason = "exited with status 1";
#elif defined(__SANITIZE_THREAD__)
const char* const kSegfaultReason = "exited with status 66";
#else
const char* const kSegfaultReason = "crashed (signal 11)";
#endif
using Planes = std::vector<std::vector<float>>;

struct ProcessResult {
    int exitCode = -1; // exit status, or 128 + signal for a child ended by a signal
    std::string out;
    std::string err;
};

// The lines of text, without empty ones.
std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

struct WavContents {
    int sampleRate = 0;
    int format = 0;
    Planes planes;
};

void writeFloatWav(const fs::path& path, const Planes& planes, int sampleRate) {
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

WavContents readWav(const fs::path& path) {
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
Planes testSignal(size_t channels, size_t frames) {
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

Json::Value readJson(const fs::path& path) {
    std::ifstream stream(path);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, stream, &root, &errors);
    return root;
}

// The first filter of the first source in a scene file.
Json::Value firstFilterSettings(const fs::path& scene) {
    return readJson(scene)["sources"][0]["filters"][0]["settings"];
}
} // namespace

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

    ProcessResult tavlo(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{TAVLO_EXECUTABLE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ChildResult child = runChild(argv); // inherits this test's environment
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

TEST_F(TavloApp, ModulesListsOrvaneAndItsFilterType) {
    ProcessResult result = tavlo({"modules"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("orvane.so"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("loaded"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("vst3_filter"), std::string::npos) << result.out;
    EXPECT_TRUE(fs::exists(path("config/tavlo/logs/tavlo.log")));
}

// The output must be the input, sample for sample and of the same length, both when the filter
// passes audio through (no effect selected) and when a unity-gain effect runs: its 10 ms
// blocks make the filter hold packets back whenever the packet size is not a multiple of
// 480 frames, and the held-back packets have to come out when the input ends.
enum class ChainEffect { NoneSelected, UnityGain };
void PrintTo(ChainEffect effect, std::ostream* out) {
    *out << (effect == ChainEffect::UnityGain ? "UnityGain" : "NoEffect");
}

class TavloIdentityChain : public TavloApp,
                           public ::testing::WithParamInterface<std::tuple<ChainEffect, int>> {};

TEST_P(TavloIdentityChain, GivesTheInputBackExactly) {
    const auto [effect, packet] = GetParam();
    fs::path input = writeTenSecondInput();
    std::vector<std::string> arguments = {
        "render",          input,      path("out.wav"),        "--filter",
        "vst3_filter",     "--packet", std::to_string(packet), "--save-scene",
        path("scene.json")};
    if (effect == ChainEffect::UnityGain) {
        const std::string bundle = fs::path(ORVANE_FIXTURE_DIR) / "Gain.vst3";
        arguments.insert(arguments.end(),
                         {"--vst3", bundle, "--class", orvane::fixtures::gainClassId.data()});
    }
    ProcessResult result = tavlo(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("rendered 480000 frames"), std::string::npos) << result.out;
    // Only a loaded effect leaves a state in the saved scene: proof that it really ran.
    std::string state = firstFilterSettings(path("scene.json"))["vst3_state"].asString();
    EXPECT_EQ(state.empty(), effect == ChainEffect::NoneSelected) << state;
    WavContents in = readWav(input);
    WavContents out = readWav(path("out.wav"));
    EXPECT_EQ(out.sampleRate, 48000);
    EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(out.planes.size(), 2u);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_TRUE(out.planes[c] == in.planes[c]) << "channel " << c << " differs";
}

INSTANTIATE_TEST_SUITE_P(PacketSizes, TavloIdentityChain,
                         ::testing::Combine(::testing::Values(ChainEffect::NoneSelected,
                                                              ChainEffect::UnityGain),
                                            ::testing::Values(1024, 480, 441, 4096, 7)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == ChainEffect::UnityGain
                                                    ? "UnityGain"
                                                    : "NoEffect") +
                                    "_" + std::to_string(std::get<1>(info.param));
                         });

TEST_F(TavloApp, ConvertedOutputLastsAsLongAsTheInput) {
    // 1.5 s of a mono 44.1 kHz sine becomes 72000 frames of stereo at 48 kHz.
    Planes sine(1, std::vector<float>(66150));
    for (size_t f = 0; f < sine[0].size(); ++f)
        sine[0][f] = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(f) / 44100.0));
    writeFloatWav(path("mono.wav"), sine, 44100);
    ProcessResult result =
        tavlo({"render", path("mono.wav"), path("out.wav"), "--plot", path("out.png")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    WavContents out = readWav(path("out.wav"));
    ASSERT_EQ(out.planes.size(), 2u);
    EXPECT_EQ(out.planes[0].size(), 72000u);
    EXPECT_EQ(out.sampleRate, 48000);
    // The signal survives the conversion: the middle of the output still swings near ±0.5
    // in both channels (a lost channel or a resampler fed silence would show here).
    for (const auto& plane : out.planes) {
        float peak = 0.0f;
        for (size_t f = 24000; f < 48000; ++f)
            peak = std::max(peak, std::fabs(plane[f]));
        EXPECT_GT(peak, 0.3f);
        EXPECT_LT(peak, 0.75f);
    }
    std::ifstream png(path("out.png"), std::ios::binary);
    char signature[8] = {};
    png.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

TEST_F(TavloApp, CommandLineMistakesGiveOneErrorLineAndExitTwo) {
    fs::path input = writeTenSecondInput();
    std::ofstream(path("notes.txt")) << "not audio\n";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* message;
    };
    const std::string out = path("out.wav");
    const Case cases[] = {
        {"missing input", {"render", path("missing.wav"), out}, "cannot read"},
        {"input that is not audio", {"render", path("notes.txt"), out}, "cannot read"},
        {"unknown option", {"render", input, out, "--loudness", "9"}, "unknown option"},
        {"unknown layout", {"render", input, out, "--layout", "3.0"}, "unknown layout"},
        {"packet of zero frames", {"render", input, out, "--packet", "0"}, "--packet"},
        {"no output file", {"render", input}, "needs an input and an output"},
        {"bundle without class id", {"render", input, out, "--vst3", "/opt/Fx.vst3"}, "--class"},
        {"unknown command", {"mix", input}, "unknown command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessResult result = tavlo(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        std::vector<std::string> lines = nonEmptyLines(result.err);
        ASSERT_EQ(lines.size(), 1u) << result.err;
        EXPECT_EQ(lines[0].rfind("tavlo: error: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(TavloApp, SafeModeDeclinesTheModuleButRendersWithoutFilters) {
    ProcessResult modules = tavlo({"modules", "--safe-mode"});
    ASSERT_EQ(modules.exitCode, 0) << modules.err;
    EXPECT_NE(modules.out.find("declined"), std::string::npos) << modules.out;
    EXPECT_EQ(modules.out.find("vst3_filter"), std::string::npos) << modules.out;

    fs::path input = writeTenSecondInput();
    ProcessResult plain = tavlo({"render", input, path("out.wav"), "--safe-mode"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_TRUE(readWav(path("out.wav")).planes == readWav(input).planes);

    ProcessResult filtered =
        tavlo({"render", input, path("filtered.wav"), "--safe-mode", "--filter", "vst3_filter"});
    EXPECT_EQ(filtered.exitCode, 2);
    EXPECT_NE(filtered.err.find("unknown filter type 'vst3_filter'"), std::string::npos)
        << filtered.err;
    EXPECT_FALSE(fs::exists(path("filtered.wav")));
}

TEST_F(TavloApp, SceneSavedAndReloadedKeepsTheFilterSettings) {
    fs::path input = writeTenSecondInput();
    // An effect that is not installed: the filter keeps its settings and passes audio on.
    const std::string bundle = path("vst3/Absent.vst3");
    ProcessResult first = tavlo({"render", input, path("first.wav"), "--vst3", bundle, "--class",
                                 "0123456789ABCDEF0123456789ABCDEF", "--set",
                                 "sidechain_source=none", "--save-scene", path("first.json")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    Json::Value saved = firstFilterSettings(path("first.json"));
    EXPECT_EQ(saved["vst3_plugin"].asString(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(saved["vst3_path"].asString(), bundle);
    EXPECT_EQ(saved["vst3_name"].asString(), "Absent");
    EXPECT_EQ(saved["sidechain_source"].asString(), "none");

    ProcessResult second = tavlo({"render", input, path("second.wav"), "--scene",
                                  path("first.json"), "--save-scene", path("second.json")});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(firstFilterSettings(path("second.json")), saved);
    Json::Value scene = readJson(path("second.json"));
    EXPECT_EQ(scene["sources"][0]["filters"][0]["id"].asString(), "vst3_filter");
    EXPECT_TRUE(readWav(path("second.wav")).planes == readWav(input).planes);
}

TEST_F(TavloApp, SceneSavedAndReloadedKeepsTheEffectState) {
    fs::path input = writeTenSecondInput();
    const std::string bundle = fs::path(ORVANE_FIXTURE_DIR) / "Gain.vst3";
    ProcessResult first =
        tavlo({"render", input, path("first.wav"), "--vst3", bundle, "--class",
               orvane::fixtures::gainClassId.data(), "--save-scene", path("first.json")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    Json::Value saved = firstFilterSettings(path("first.json"));
    EXPECT_FALSE(saved["vst3_state"].asString().empty()) << saved.toStyledString();

    ProcessResult second = tavlo({"render", input, path("second.wav"), "--scene",
                                  path("first.json"), "--save-scene", path("second.json")});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(firstFilterSettings(path("second.json")), saved);
}

TEST_F(TavloApp, PluginsListsTheScannedEffectsAndRenderPicksOneByName) {
    const fs::path bundle = path("vst3/Gain.vst3");
    fs::copy(fs::path(ORVANE_FIXTURE_DIR) / "Gain.vst3", bundle, fs::copy_options::recursive);
    const std::string classId = orvane::fixtures::gainClassId.data();

    ProcessResult plugins = tavlo({"plugins"});
    ASSERT_EQ(plugins.exitCode, 0) << plugins.err;
    std::vector<std::string> lines = nonEmptyLines(plugins.out);
    bool listed = false;
    for (const std::string& line : lines) {
        listed |= line.find(" Gain ") != std::string::npos &&
                  line.find(classId) != std::string::npos &&
                  line.find(bundle.string()) != std::string::npos;
    }
    EXPECT_TRUE(listed) << plugins.out;

    fs::path input = writeTenSecondInput();
    ProcessResult byName = tavlo(
        {"render", input, path("out.wav"), "--vst3", "Gain", "--save-scene", path("scene.json")});
    ASSERT_EQ(byName.exitCode, 0) << byName.err;
    Json::Value settings = firstFilterSettings(path("scene.json"));
    EXPECT_EQ(settings["vst3_plugin"].asString(), classId);
    EXPECT_EQ(settings["vst3_path"].asString(), bundle.string());
    EXPECT_FALSE(settings["vst3_state"].asString().empty()) << "the effect did not load";
    EXPECT_TRUE(readWav(path("out.wav")).planes == readWav(input).planes);

    ProcessResult unknown = tavlo({"render", input, path("none.wav"), "--vst3", "Nothing"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("no VST3 effect named 'Nothing'"), std::string::npos) << unknown.err;
}

TEST_F(TavloApp, MakeClipAlternatesLoudAndQuietBursts) {
    ProcessResult result = tavlo({"make-clip", path("clip.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    WavContents clip = readWav(path("clip.wav"));
    ASSERT_EQ(clip.planes.size(), 2u);
    ASSERT_EQ(clip.planes[0].size(), 480000u);
    EXPECT_EQ(clip.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    auto peakOfSecond = [&](size_t second) {
        float peak = 0.0f;
        for (size_t f = second * 48000; f < (second + 1) * 48000; ++f)
            peak = std::max(peak, std::fabs(clip.planes[0][f]));
        return peak;
    };
    for (size_t second = 0; second < 10; ++second) {
        SCOPED_TRACE(second);
        if (second % 2 == 0)
            EXPECT_GT(peakOfSecond(second), 0.5f);
        else
            EXPECT_LT(peakOfSecond(second), 0.1f);
    }
}

// A scene written by hand, as a saved scene looks: the gain fixture with the state of a gain of
// 0.5. Rendering through it halves every sample (the filter hands packets back in order, so its
// lag does not shift the file), and saving the scene again keeps the same state text.
TEST_F(TavloApp, SceneStateOfTheGainFixtureRendersAtHalfLevel) {
    fs::path input = writeTenSecondInput();
    const std::string bundle = fs::path(ORVANE_FIXTURE_DIR) / "Gain.vst3";
    Json::Value scene;
    Json::Value& source = scene["sources"][0];
    source["id"] = "audio_file_source";
    source["name"] = "Input";
    source["settings"]["path"] = input.string();
    Json::Value& filter = source["filters"][0];
    filter["id"] = "vst3_filter";
    filter["name"] = "Gain";
    filter["settings"]["vst3_plugin"] = orvane::fixtures::gainClassId.data();
    filter["settings"]["vst3_path"] = bundle;
    filter["settings"]["vst3_name"] = "Gain";
    filter["settings"]["vst3_state"] = "0000003f";
    filter["settings"]["vst3_ctrl_state"] = "";
    std::ofstream(path("half.json")) << scene.toStyledString();

    ProcessResult result = tavlo({"render", input, path("half.wav"), "--scene", path("half.json"),
                                  "--save-scene", path("saved.json")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    WavContents in = readWav(input);
    WavContents out = readWav(path("half.wav"));
    ASSERT_EQ(out.planes.size(), 2u);
    ASSERT_EQ(out.planes[0].size(), in.planes[0].size());
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = 0; f < in.planes[c].size(); ++f)
            ASSERT_EQ(out.planes[c][f], 0.5f * in.planes[c][f]) << c << " " << f;
    EXPECT_EQ(firstFilterSettings(path("saved.json"))["vst3_state"].asString(), "0000003f");
}

// A real effect's state survives a scene: ZamCompX2 with a threshold of -24 dB and 12 dB of
// makeup gain renders the same audio from its first application and from the saved scene.
TEST_F(TavloApp, RealEffectStateRoundTripsThroughAScene) {
    const fs::path bundle = "/usr/lib/vst3/ZamCompX2.vst3";
    if (!fs::exists(bundle))
        GTEST_SKIP() << "zam-plugins not installed";
    fs::path input = writeTenSecondInput();
    // DPF's state text: NUL-separated keys and values, then fe 00.
    std::string state;
    auto hex = [&](const std::string& text) {
        for (unsigned char ch : text) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", ch);
            state += pair;
        }
        state += "00";
    };
    for (const char* part : {"__dpf_program__",
                             "0",
                             "__dpf_parameters_begin__",
                             "att",
                             "10",
                             "rel",
                             "80",
                             "kn",
                             "0",
                             "rat",
                             "4",
                             "thr",
                             "-24",
                             "mak",
                             "12",
                             "slew",
                             "1",
                             "stereodet",
                             "0",
                             "sidechain",
                             "0",
                             "__dpf_parameters_end__"})
        hex(part);
    state += "fe00";

    ProcessResult first = tavlo({"render", input, path("first.wav"), "--vst3", bundle, "--class",
                                 "2046504473616C633250435A00000000", "--set", "vst3_state=" + state,
                                 "--save-scene", path("first.json")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string saved = firstFilterSettings(path("first.json"))["vst3_state"].asString();
    EXPECT_NE(saved.find("746872002d323400"), std::string::npos) // "thr", "-24"
        << "the saved state carries the threshold: " << saved;

    ProcessResult second = tavlo({"render", input, path("second.wav"), "--scene",
                                  path("first.json"), "--save-scene", path("second.json")});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(firstFilterSettings(path("second.json"))["vst3_state"].asString(), saved);
    WavContents a = readWav(path("first.wav"));
    WavContents b = readWav(path("second.wav"));
    WavContents in = readWav(input);
    ASSERT_EQ(a.planes.size(), 2u);
    EXPECT_TRUE(a.planes == b.planes) << "the restored effect renders the same audio";
    EXPECT_FALSE(a.planes == in.planes) << "the compressor changed the audio";
}

// Hostile bundles beside a good one, through the whole application: the good effect is
// listed and rendered by name, each hostile bundle is named with its reason after the effects,
// and tavlo plugins --rescan reads them again.
TEST_F(TavloApp, HostileBundlesAreSkippedAndNamed) {
#ifndef ORVANE_SCANNER_FIXTURE_DIR
    GTEST_SKIP() << "the scanner fixtures are not built";
#else
    const std::pair<const char*, const char*> hostile[] = {
        {"CrashEntry", kSegfaultReason},
        {"Abort", "crashed (signal 6)"},
        {"ExitEntry", "exited with status 3"},
        {"HangEntry", "timed out after 0.5 s"},
        {"HugeCount", "reports 2147483647 classes"},
        {"ThrowStd", "exception: fixture factory failure"},
        {"ThrowExit", "exception: fixture exit failure"},
    };
    fs::create_directories(path("vst3"));
    fs::copy(fs::path(ORVANE_FIXTURE_DIR) / "Gain.vst3", path("vst3/Gain.vst3"),
             fs::copy_options::recursive);
    for (const auto& [bundle, reason] : hostile)
        fs::create_directory_symlink(fs::path(ORVANE_SCANNER_FIXTURE_DIR) /
                                         (std::string(bundle) + ".vst3"),
                                     path("vst3") / (std::string(bundle) + ".vst3"));
    setenv("ORVANE_SCAN_TIMEOUT", "0.5", 1);
    for (const char* command : {"", "--rescan"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args{"plugins"};
        if (*command)
            args.push_back(command);
        ProcessResult result = tavlo(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("VST3 effects (1)"), std::string::npos) << result.out;
        for (const auto& [bundle, reason] : hostile) {
            const std::string line =
                "skipped: " + path("vst3").string() + "/" + bundle + ".vst3: " + reason + "\n";
            EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
        }
    }
    ProcessResult render =
        tavlo({"render", writeTenSecondInput(), path("out.wav"), "--vst3", "Gain"});
    EXPECT_EQ(render.exitCode, 0) << render.err;
    unsetenv("ORVANE_SCAN_TIMEOUT");
#endif
}

// A name no terminal should interpret: invalid UTF-8 replaced, control characters escaped, one
// line per effect.
TEST_F(TavloApp, StrangeEffectNameIsPrintedOnOneLine) {
#ifndef ORVANE_SCANNER_FIXTURE_DIR
    GTEST_SKIP() << "the scanner fixtures are not built";
#else
    fs::create_directories(path("vst3"));
    fs::create_directory_symlink(fs::path(ORVANE_SCANNER_FIXTURE_DIR) / "StrangeName.vst3",
                                 path("vst3/StrangeName.vst3"));
    ProcessResult result = tavlo({"plugins"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("  Odd\xEF\xBF\xBD\\nName\\t  01AB0E00"), std::string::npos)
        << result.out;
#endif
}

// Two bundles claim one class id: both are listed with their paths, and choosing by the
// shared name is refused with the candidates named.
TEST_F(TavloApp, AmbiguousEffectNameListsTheCandidates) {
#ifndef ORVANE_SCANNER_FIXTURE_DIR
    GTEST_SKIP() << "the scanner fixtures are not built";
#else
    fs::create_directories(path("vst3"));
    for (const char* bundle : {"CloneA", "CloneB"})
        fs::create_directory_symlink(fs::path(ORVANE_SCANNER_FIXTURE_DIR) /
                                         (std::string(bundle) + ".vst3"),
                                     path("vst3") / (std::string(bundle) + ".vst3"));
    ProcessResult plugins = tavlo({"plugins"});
    EXPECT_NE(plugins.out.find(path("vst3/CloneA.vst3").string()), std::string::npos);
    EXPECT_NE(plugins.out.find(path("vst3/CloneB.vst3").string()), std::string::npos);
    ProcessResult render =
        tavlo({"render", writeTenSecondInput(), path("out.wav"), "--vst3", "Clone"});
    EXPECT_EQ(render.exitCode, 2);
    EXPECT_NE(render.err.find(path("vst3/CloneA.vst3").string()), std::string::npos) << render.err;
    EXPECT_NE(render.err.find(path("vst3/CloneB.vst3").string()), std::string::npos) << render.err;
#endif
}

// End-to-end tests of the tavlo program: each test runs the built binary as a child process
// with a configuration folder of its own and an empty VST3 folder, so that no effect
// installed on the machine takes part.
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "app_test_support.h"
#include "sanitizer_exit.h"
#include "temp_dir.h"

TEST_F(TavloApp, ModulesListsOrvaneAndItsFilterType) {
    ProcessResult result = tavlo({"modules"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("orvane.so"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("loaded"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("vst3_filter"), std::string::npos) << result.out;
    EXPECT_TRUE(fs::exists(path("config/tavlo/logs/tavlo.log")));

    ProcessResult json = tavlo({"modules", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    Json::Value listed;
    std::istringstream(json.out) >> listed;
    ASSERT_EQ(listed["modules"].size(), 1u) << json.out;
    EXPECT_EQ(listed["modules"][0]["file"].asString(), "orvane.so");
    EXPECT_EQ(listed["modules"][0]["outcome"].asString(), "loaded");
    bool filterType = false;
    for (const Json::Value& type : listed["source_types"])
        filterType |= type["id"].asString() == "vst3_filter" && type["kind"] == "filter";
    EXPECT_TRUE(filterType) << json.out;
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

INSTANTIATE_TEST_SUITE_P(
    PacketSizes, TavloIdentityChain,
    ::testing::Combine(::testing::Values(ChainEffect::NoneSelected, ChainEffect::UnityGain),
                       ::testing::Values(1024, 480, 441, 4096, 7)),
    [](const auto& paramInfo) {
        return std::string(std::get<0>(paramInfo.param) == ChainEffect::UnityGain ? "UnityGain"
                                                                                  : "NoEffect") +
               "_" + std::to_string(std::get<1>(paramInfo.param));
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
    EXPECT_EQ(filtered.exitCode, 2) << filtered.err;
    EXPECT_NE(filtered.err.find("unknown filter type 'vst3_filter'"), std::string::npos)
        << filtered.err;
    EXPECT_FALSE(fs::exists(path("filtered.wav")));
}

TEST_F(TavloApp, SceneSavedAndReloadedKeepsTheFilterSettings) {
    fs::path input = writeTenSecondInput();
    // An effect that is not installed: the render says so and fails, but the filter keeps its
    // settings and passes audio on.
    const std::string bundle = path("vst3/Absent.vst3");
    ProcessResult first = tavlo({"render", input, path("first.wav"), "--vst3", bundle, "--class",
                                 "0123456789ABCDEF0123456789ABCDEF", "--set",
                                 "sidechain_source=none", "--save-scene", path("first.json")});
    ASSERT_EQ(first.exitCode, 1) << first.err;
    EXPECT_NE(first.err.find("the effect Absent did not load"), std::string::npos) << first.err;
    Json::Value saved = firstFilterSettings(path("first.json"));
    EXPECT_EQ(saved["vst3_plugin"].asString(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(saved["vst3_path"].asString(), bundle);
    EXPECT_EQ(saved["vst3_name"].asString(), "Absent");
    EXPECT_EQ(saved["sidechain_source"].asString(), "none");

    ProcessResult second = tavlo({"render", input, path("second.wav"), "--scene",
                                  path("first.json"), "--save-scene", path("second.json")});
    ASSERT_EQ(second.exitCode, 1) << second.err;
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

TEST_F(TavloApp, PluginsSaysHowEachEffectRunsAtTheLayout) {
    for (const char* name : {"Gain", "MonoOnly"})
        fs::copy(fs::path(ORVANE_FIXTURE_DIR) / (std::string(name) + ".vst3"),
                 path("vst3/" + std::string(name) + ".vst3"), fs::copy_options::recursive);
    struct Case {
        std::vector<std::string> arguments;
        std::string mono;
    };
    for (const Case& c :
         {Case{{"plugins"}, "runs: Runs as 2 linked mono instances, one per channel."},
          Case{{"plugins", "--layout", "5.1"}, "runs: Runs as 6 linked mono instances"},
          Case{{"plugins", "--layout", "mono"}, "runs: one instance"}}) {
        ProcessResult plugins = tavlo(c.arguments);
        ASSERT_EQ(plugins.exitCode, 0) << plugins.err;
        std::vector<std::string> lines = nonEmptyLines(plugins.out);
        // Each effect's line is followed by its "runs:" line.
        std::map<std::string, std::string> how;
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            for (const char* name : {" Gain ", " MonoOnly "})
                if (lines[i].find(name) != std::string::npos)
                    how[name] = lines[i + 1];
        EXPECT_NE(how[" Gain "].find("runs: one instance"), std::string::npos) << plugins.out;
        EXPECT_NE(how[" MonoOnly "].find(c.mono), std::string::npos) << plugins.out;
    }
    EXPECT_EQ(tavlo({"plugins", "--layout", "9.1"}).exitCode, 2);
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
    Json::Value scene = oneEffectScene(input.string(), "Gain");
    Json::Value& settings = filterSettings(scene);
    settings["vst3_plugin"] = orvane::fixtures::gainClassId.data();
    settings["vst3_path"] = bundle;
    settings["vst3_name"] = "Gain";
    settings["vst3_state"] = "0000003f";
    settings["vst3_ctrl_state"] = "";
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

// A standard preset file: written after a render from a scene whose gain state is 0.5, it holds
// that state under the effect's class id; given with --preset to a fresh render of the same
// effect, it halves every sample. A preset of another effect or a file that is no preset is a
// command-line error.
TEST_F(TavloApp, PresetFilesRoundTripThroughRenders) {
    fs::path input = writeTenSecondInput();
    const std::string bundle = fs::path(ORVANE_FIXTURE_DIR) / "Gain.vst3";
    const std::string classId = orvane::fixtures::gainClassId.data();
    Json::Value scene = oneEffectScene("", "Gain");
    Json::Value& settings = filterSettings(scene);
    settings["vst3_plugin"] = classId;
    settings["vst3_path"] = bundle;
    settings["vst3_state"] = "0000003f";
    std::ofstream(path("half.json")) << scene.toStyledString();
    ProcessResult saved = tavlo({"render", input, path("half.wav"), "--scene", path("half.json"),
                                 "--save-preset", path("half.vstpreset")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const std::string preset = readFile(path("half.vstpreset").string());
    ASSERT_GE(preset.size(), 48u);
    EXPECT_EQ(preset.substr(0, 4), "VST3");
    EXPECT_EQ(preset.substr(8, 32), classId);
    EXPECT_NE(preset.find(std::string("\x00\x00\x00\x3f", 4)), std::string::npos);

    ProcessResult loaded = tavlo({"render", input, path("out.wav"), "--vst3", bundle, "--class",
                                  classId, "--preset", path("half.vstpreset")});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    WavContents in = readWav(input);
    WavContents out = readWav(path("out.wav"));
    ASSERT_EQ(out.planes.size(), 2u);
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = 0; f < in.planes[c].size(); f += 997)
            ASSERT_EQ(out.planes[c][f], 0.5f * in.planes[c][f]) << c << " " << f;

    const std::string other = orvane::fixtures::classIdText("NoParameters").data();
    ProcessResult mismatch = tavlo({"render", input, path("x.wav"), "--vst3",
                                    fs::path(ORVANE_FIXTURE_DIR) / "NoParameters.vst3", "--class",
                                    other, "--preset", path("half.vstpreset")});
    EXPECT_EQ(mismatch.exitCode, 2);
    EXPECT_NE(mismatch.err.find("not for the effect of its --vst3"), std::string::npos)
        << mismatch.err;
    std::ofstream(path("junk.vstpreset")) << "not a preset";
    ProcessResult junk = tavlo({"render", input, path("x.wav"), "--vst3", bundle, "--class",
                                classId, "--preset", path("junk.vstpreset")});
    EXPECT_EQ(junk.exitCode, 2);
    EXPECT_EQ(tavlo({"render", input, path("x.wav"), "--preset", path("half.vstpreset")}).exitCode,
              2)
        << "--preset needs a preceding --vst3";
}

// tavlo presets lists an effect's preset files from the user's preset folder.
TEST_F(TavloApp, PresetsListsTheEffectsPresetFiles) {
    fs::copy(fs::path(ORVANE_FIXTURE_DIR) / "Gain.vst3", path("vst3/Gain.vst3"),
             fs::copy_options::recursive);
    // The user's preset folder lives in a home of this test's own.
    const char* realHome = std::getenv("HOME");
    const std::string previousHome = realHome ? realHome : "";
    setenv("HOME", path("home").c_str(), 1);
    ProcessResult none = tavlo({"presets", "Gain"});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_NE(none.out.find("Presets of Gain"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find(": 0"), std::string::npos) << none.out;

    fs::path input = writeTenSecondInput();
    const fs::path folder = path("home") / ".vst3/presets/Orvane Fixtures/Gain";
    fs::create_directories(folder);
    ProcessResult saved = tavlo({"render", input, path("x.wav"), "--vst3", "Gain", "--save-preset",
                                 (folder / "Loud.vstpreset").string()});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    ProcessResult listed = tavlo({"presets", "Gain"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find((folder / "Loud.vstpreset").string()), std::string::npos)
        << listed.out;
    ProcessResult json = tavlo({"presets", "Gain", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    Json::Value presets;
    std::istringstream(json.out) >> presets;
    ASSERT_EQ(presets["effects"].size(), 1u) << json.out;
    EXPECT_EQ(presets["effects"][0]["name"].asString(), "Gain");
    ASSERT_EQ(presets["effects"][0]["presets"].size(), 1u) << json.out;
    EXPECT_EQ(presets["effects"][0]["presets"][0].asString(), (folder / "Loud.vstpreset").string());
    EXPECT_EQ(tavlo({"presets", "NoSuchEffect"}).exitCode, 2);
    setenv("HOME", previousHome.c_str(), 1);
}

// Real mono effects next to stereo ones: tavlo plugins tells how each runs (the mono ones as
// linked instances) and its vendor from what the scanner's loader children recorded.
TEST_F(TavloApp, PluginsDescribesRealMonoAndStereoEffects) {
    for (const char* name : {"ZamAutoSat", "ZamComp", "ZamCompX2"}) {
        const fs::path bundle = fs::path("/usr/lib/vst3") / (std::string(name) + ".vst3");
        if (!fs::exists(bundle))
            GTEST_SKIP() << "zam-plugins not installed";
        fs::create_directory_symlink(bundle, path("vst3") / bundle.filename());
    }
    ProcessResult plugins = tavlo({"plugins"});
    ASSERT_EQ(plugins.exitCode, 0) << plugins.err;
    EXPECT_NE(plugins.out.find("VST3 effects (3)"), std::string::npos) << plugins.out;
    EXPECT_NE(plugins.out.find("Runs as 2 linked mono instances"), std::string::npos)
        << plugins.out;
    EXPECT_NE(plugins.out.find("Damien Zammit"), std::string::npos) << "the vendor" << plugins.out;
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

// The effect's own programs: tavlo presets lists ZamCompX2's (marked as its own), render
// --program picks one through its program parameter, so the saved state carries the program's
// settings; an unknown name is a command-line error that lists the programs.
TEST_F(TavloApp, EffectProgramsAreListedAndPickedByName) {
    const fs::path bundle = "/usr/lib/vst3/ZamCompX2.vst3";
    if (!fs::exists(bundle))
        GTEST_SKIP() << "zam-plugins not installed";
    fs::create_directory_symlink(bundle, path("vst3") / bundle.filename());
    ProcessResult listed = tavlo({"presets", "ZamCompX2"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("): 3"), std::string::npos) << listed.out;
    for (const char* program : {"Zero", "PoppySnare", "VocalLeveller"})
        EXPECT_NE(listed.out.find(std::string("  ") + program + " (the effect's own program"),
                  std::string::npos)
            << program << "\n"
            << listed.out;

    fs::path input = writeTenSecondInput();
    ProcessResult picked = tavlo({"render", input, path("snare.wav"), "--vst3", "ZamCompX2",
                                  "--program", "PoppySnare", "--save-scene", path("snare.json")});
    ASSERT_EQ(picked.exitCode, 0) << picked.err;
    const std::string state = firstFilterSettings(path("snare.json"))["vst3_state"].asString();
    EXPECT_NE(state.find("746872002d313800"), std::string::npos) // "thr", "-18"
        << "the program's threshold is saved: " << state;

    ProcessResult unknown = tavlo(
        {"render", input, path("x.wav"), "--vst3", "ZamCompX2", "--program", "NoSuchProgram"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("Zero, PoppySnare, VocalLeveller"), std::string::npos)
        << unknown.err;
    EXPECT_EQ(tavlo({"render", input, path("x.wav"), "--program", "Zero"}).exitCode, 2)
        << "--program needs a preceding --vst3";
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
        // Restarts the scanner, whose standard error then reaches the log in one message.
        {"KillScanner", "ended the scanner while it was loaded"},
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
            // Named once, on its own line.
            const std::string named = "skipped: " + path("vst3").string() + "/" + bundle + ".vst3:";
            EXPECT_EQ(result.out.find(named), result.out.rfind(named)) << result.out;
        }
    }
    ProcessResult render =
        tavlo({"render", writeTenSecondInput(), path("out.wav"), "--vst3", "Gain"});
    EXPECT_EQ(render.exitCode, 0) << render.err;
    unsetenv("ORVANE_SCAN_TIMEOUT");
#endif
}

// The log and the modules' files follow one rule for the configuration folder: a relative
// XDG_CONFIG_HOME is ignored for both (the log used to land below the working folder).
TEST_F(TavloApp, LogAndListShareOneConfigurationFolder) {
    fs::create_directories(path("home"));
    fs::create_directories(path("work"));
    ChildOptions options;
    options.env["XDG_CONFIG_HOME"] = "relative";
    options.env["HOME"] = path("home").string();
    options.workingDirectory = path("work").string();
    const ChildResult result = runChild({TAVLO_EXECUTABLE, "plugins"}, options);
    EXPECT_TRUE(fs::exists(path("home/.config/tavlo/logs/tavlo.log"))) << result.err;
    EXPECT_FALSE(fs::exists(path("work/relative")));
    EXPECT_FALSE(fs::exists(path("work/.config")));
}

// A line break in a bundle's path: the effect is listed with its path and loads.
TEST_F(TavloApp, BundlePathWithALineBreakIsListedAndLoads) {
    const fs::path folder = path("vst3") / "Line\nBreak";
    fs::create_directories(folder);
    fs::copy(fs::path(ORVANE_FIXTURE_DIR) / "Gain.vst3", folder / "Gain.vst3",
             fs::copy_options::recursive);
    ProcessResult result = tavlo({"plugins"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("VST3 effects (1)"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("no path"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("does not load"), std::string::npos) << result.out;
}

// A scene larger than any real one, or with more values than any real one holds, is refused
// with its reason before the reader builds a tree of it.
TEST_F(TavloApp, OversizedSceneIsRefusedBeforeParsing) {
    const fs::path input = writeTenSecondInput();
    std::string many = "{\"sources\": [], \"junk\": [";
    for (int i = 0; i < 1000001; ++i)
        many += "0,";
    many += "0]}";
    std::ofstream(path("many.json")) << many;
    std::ofstream(path("huge.json")) << "{}";
    fs::resize_file(path("huge.json"), 65u * 1024 * 1024);
    const std::pair<const char*, const char*> cases[] = {
        {"many.json", "holds more than 1000000 values"},
        {"huge.json", "is 65.0 MiB; no scene is larger than 64.0 MiB"},
    };
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file);
        ProcessResult result = tavlo({"render", input, path("out.wav"), "--scene", path(file)});
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
    }
}

// A configuration folder that cannot take the list: the scan's effects are listed and used for
// this run, and the user is told that and why, with exit status 1.
TEST_F(TavloApp, UnsavedListIsUsedForThisRunAndSaidSo) {
    fs::copy(fs::path(ORVANE_FIXTURE_DIR) / "Gain.vst3", path("vst3/Gain.vst3"),
             fs::copy_options::recursive);
    fs::create_directories(path("config/tavlo"));
    std::ofstream(path("config/tavlo/plugin_config")) << "a file where the folder should be";
    fs::create_directories(path("runtime"));
    fs::permissions(path("runtime"), fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", path("runtime").c_str(), 1);
    ProcessResult result = tavlo({"plugins"});
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.out.find("VST3 effects (1)"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("tavlo: the plug-in list could not be saved: the folder "),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("a file stands in its way; the effects listed are used for this "
                              "run only"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(fs::is_empty(path("runtime"))) << "the unsaved list is read once and removed";
}

// A scene that names a bundle the scan gave up (by its vst3_path) does not run its code in the
// application: no crash, no hang, no silent exit; the audio passes through, the error names
// the scan's reason and --rescan, and render exits 1.
TEST_F(TavloApp, SceneNamingAGivenUpBundleRendersDryAndFails) {
#ifndef ORVANE_SCANNER_FIXTURE_DIR
    GTEST_SKIP() << "the scanner fixtures are not built";
#else
    const std::pair<const char*, const char*> hostile[] = {
        {"CrashEntry", kSegfaultReason},
        {"ExitEntry", "exited with status 3"},
        {"HangEntry", "timed out after 0.5 s"},
    };
    fs::create_directories(path("vst3"));
    for (const auto& [bundle, reason] : hostile)
        fs::create_directory_symlink(fs::path(ORVANE_SCANNER_FIXTURE_DIR) /
                                         (std::string(bundle) + ".vst3"),
                                     path("vst3") / (std::string(bundle) + ".vst3"));
    setenv("ORVANE_SCAN_TIMEOUT", "0.5", 1);
    ASSERT_EQ(tavlo({"plugins"}).exitCode, 0);
    const fs::path input = writeTenSecondInput();
    for (const auto& [bundle, reason] : hostile) {
        SCOPED_TRACE(bundle);
        Json::Value scene = oneEffectScene(input.string(), "Hostile");
        Json::Value& settings = filterSettings(scene);
        settings["vst3_plugin"] = "0123456789ABCDEF0123456789ABCDEF";
        settings["vst3_path"] = (path("vst3") / (std::string(bundle) + ".vst3")).string();
        settings["vst3_name"] = bundle;
        std::ofstream(path("hostile.json")) << scene.toStyledString();
        fs::remove(path("out.wav"));
        ProcessResult result =
            tavlo({"render", input, path("out.wav"), "--scene", path("hostile.json")});
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("--rescan"), std::string::npos) << result.err;
        ASSERT_TRUE(fs::exists(path("out.wav"))) << "the audio passed through";
        EXPECT_TRUE(readWav(path("out.wav")).planes == readWav(input).planes);
    }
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

// One bundle found twice, where it lies and through a link to it, is one effect: a render by
// its name takes it rather than asking which.
TEST_F(TavloApp, BundleFoundAlsoThroughALinkIsOneEffect) {
    fs::copy(fs::path(ORVANE_FIXTURE_DIR) / "Gain.vst3", path("vst3/Gain.vst3"),
             fs::copy_options::recursive);
    fs::create_directories(path("vst3/linked"));
    fs::create_directory_symlink(path("vst3/Gain.vst3"), path("vst3/linked/Gain.vst3"));
    ProcessResult plugins = tavlo({"plugins"});
    ASSERT_NE(plugins.out.find(path("vst3/linked/Gain.vst3").string()), std::string::npos)
        << plugins.out;
    for (const std::string command : {"render", "params"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args{command};
        if (command == "render")
            args = {"render", writeTenSecondInput(), path("out.wav")};
        args.insert(args.end(), {"--vst3", "Gain"});
        ProcessResult result = tavlo(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
}

// JSON nested deeper than the parser goes, in the two files the application reads: the list
// is rebuilt by the scan, the scene is an unreadable input (exit 2) named on standard error.
TEST_F(TavloApp, TooDeeplyNestedJsonIsRebuiltOrRefusedByName) {
    const std::string tooDeep =
        "{\"sources\": " + std::string(1001, '[') + std::string(1001, ']') + "}\n";
    fs::copy(fs::path(ORVANE_FIXTURE_DIR) / "Gain.vst3", path("vst3/Gain.vst3"),
             fs::copy_options::recursive);
    const fs::path list = path("config/tavlo/plugin_config/orvane/vst3list.json");
    fs::create_directories(list.parent_path());
    std::ofstream(list) << tooDeep;

    ProcessResult plugins = tavlo({"plugins"});
    EXPECT_EQ(plugins.exitCode, 0) << plugins.err;
    EXPECT_NE(plugins.out.find(orvane::fixtures::gainClassId.data()), std::string::npos)
        << plugins.out;
    EXPECT_EQ(readJson(list)["plugins"].size(), 1u) << "the scan wrote a good list";

    std::ofstream(path("scene.json")) << tooDeep;
    ProcessResult render =
        tavlo({"render", writeTenSecondInput(), path("out.wav"), "--scene", path("scene.json")});
    EXPECT_EQ(render.exitCode, 2);
    // The error line, after the reader's warning that says why.
    std::vector<std::string> lines = nonEmptyLines(render.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("tavlo: error: ", 0), 0u) << render.err;
    for (const std::string& line : lines)
        EXPECT_NE(line.find(path("scene.json").string()), std::string::npos) << line;
    EXPECT_NE(render.err.find("stackLimit"), std::string::npos) << render.err;
}

// tavlo plugins tells each effect's layout, side-chain, latency and how it runs from what the
// scanner's loader children recorded in the list: only the cold scan runs the bundles' code
// (once each, in loader children), and a warm listing runs none, in any process.
TEST_F(TavloApp, PluginsTellsHowEffectsRunFromTheListWithoutLoadingThem) {
    for (const char* name : {"Gain", "MonoOnly", "AuxMono", "Delay64"})
        fs::copy(fs::path(ORVANE_FIXTURE_DIR) / (std::string(name) + ".vst3"),
                 path("vst3/" + std::string(name) + ".vst3"), fs::copy_options::recursive);
    const std::string loads = path("loads.txt");
    setenv("ORVANE_FIXTURE_LOAD_LOG", loads.c_str(), 1);
    auto takeLoads = [&] {
        std::multiset<std::string> names;
        std::ifstream file(loads);
        for (std::string line; std::getline(file, line);)
            names.insert(line);
        fs::remove(loads);
        return names;
    };
    const ProcessResult cold = tavlo({"plugins", "--json"});
    ASSERT_EQ(cold.exitCode, 0) << cold.err;
    EXPECT_EQ(takeLoads(), (std::multiset<std::string>{"AuxMono", "Delay64", "Gain", "MonoOnly"}));
    const ProcessResult warm = tavlo({"plugins", "--json"});
    unsetenv("ORVANE_FIXTURE_LOAD_LOG");
    ASSERT_EQ(warm.exitCode, 0) << warm.err;
    EXPECT_TRUE(takeLoads().empty()) << "a warm listing runs no bundle's code";
    EXPECT_EQ(warm.out, cold.out);

    Json::Value listing;
    std::istringstream text(warm.out);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &listing, nullptr));
    std::map<std::string, Json::Value> byName;
    for (const Json::Value& effect : listing["plugins"])
        byName[effect["name"].asString()] = effect;
    ASSERT_EQ(byName.size(), 4u) << warm.out;
    for (const auto& [name, effect] : byName) {
        EXPECT_TRUE(effect["probed"].asBool()) << name;
        EXPECT_TRUE(effect["loads"].asBool()) << name;
        EXPECT_EQ(effect["main_output_channels"].asInt(), 2) << name;
        EXPECT_EQ(effect["vendor"].asString(), "Orvane Fixtures") << name;
    }
    EXPECT_EQ(byName["Gain"]["runs"].asString(), "one instance");
    EXPECT_EQ(byName["MonoOnly"]["runs"].asString(),
              "Runs as 2 linked mono instances, one per channel.");
    ASSERT_EQ(byName["MonoOnly"]["layouts"].size(), 1u);
    EXPECT_EQ(byName["MonoOnly"]["layouts"][0]["host_channels"].asInt(), 1);
    EXPECT_EQ(byName["AuxMono"]["sidechain_channels"].asInt(), 1);
    EXPECT_EQ(byName["Gain"]["sidechain_channels"].asInt(), 0);
    EXPECT_EQ(byName["Delay64"]["latency_samples"].asInt(), 64);
    EXPECT_EQ(byName["Gain"]["latency_samples"].asInt(), 0);
}

// What an effect's code writes to standard error while tavlo params has it loaded goes to the
// log, and to the terminal only with --verbose.
TEST_F(TavloApp, ParamsSendsTheEffectsStandardErrorToTheLog) {
    fs::copy(fs::path(ORVANE_FIXTURE_DIR) / "Gain.vst3", path("vst3/Gain.vst3"),
             fs::copy_options::recursive);
    const std::string note = "fixture note on standard error";
    setenv("ORVANE_FIXTURE_STDERR", note.c_str(), 1);
    const ProcessResult quiet = tavlo({"params", "Gain"});
    const ProcessResult verbose = tavlo({"params", "Gain", "--verbose"});
    unsetenv("ORVANE_FIXTURE_STDERR");
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find(note), std::string::npos) << quiet.err;
    EXPECT_NE(quiet.out.find("Parameters of Gain"), std::string::npos) << quiet.out;
    std::ifstream logFile(path("config/tavlo/logs/tavlo.log"));
    const std::string logged((std::istreambuf_iterator<char>(logFile)),
                             std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find(note), std::string::npos);
    ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_NE(verbose.err.find(note), std::string::npos) << verbose.err;
}

// tavlo params sets the effect up at the rate and layout given and runs it for a moment, so
// that what its processor reports reaches the parameters it lists (a read-only "Sample Rate"
// of real effects; here the fixture's "Meter", which counts the blocks processed).
TEST_F(TavloApp, ParamsShowsWhatTheProcessorReports) {
    fs::copy(fs::path(ORVANE_FIXTURE_DIR) / "Meter.vst3", path("vst3/Meter.vst3"),
             fs::copy_options::recursive);
    const ProcessResult params = tavlo({"params", "Meter", "--json", "--rate", "96000"});
    ASSERT_EQ(params.exitCode, 0) << params.err;
    Json::Value listing;
    std::istringstream text(params.out);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &listing, nullptr));
    bool found = false;
    for (const Json::Value& parameter : listing["parameters"]) {
        if (parameter["title"].asString() != "Meter")
            continue;
        found = true;
        EXPECT_GT(parameter["current"].asDouble(), 0.0) << params.out;
    }
    EXPECT_TRUE(found) << params.out;
    EXPECT_EQ(tavlo({"params", "Meter", "--rate", "100"}).exitCode, 2) << "outside the range";
}

// End-to-end tests of `tavlo render` beyond a single effect: chains, parameters by name, the
// side-chain file, latency compensation, the scene's output format, and the truth about what
// did not run.
#include <algorithm>
#include <map>
#include <set>

#include "app_test_support.h"

namespace {
std::string fixtureBundle(const char* name) {
    return (fs::path(ORVANE_FIXTURE_DIR) / (std::string(name) + ".vst3")).string();
}

std::string fixtureClass(const char* name) {
    return orvane::fixtures::classIdText(name).data();
}

// --vst3 BUNDLE --class ID of a fixture.
std::vector<std::string> effect(const char* name) {
    return {"--vst3", fixtureBundle(name), "--class", fixtureClass(name)};
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::vector<std::string>>& more) {
    for (const auto& part : more)
        first.insert(first.end(), part.begin(), part.end());
    return first;
}

// Silence with one sample of 0.5 at frame `at` in every channel.
Planes impulse(size_t channels, size_t frames, size_t at) {
    Planes planes(channels, std::vector<float>(frames, 0.0f));
    for (auto& plane : planes)
        plane[at] = 0.5f;
    return planes;
}

size_t loudestFrame(const std::vector<float>& plane) {
    size_t best = 0;
    for (size_t f = 0; f < plane.size(); ++f)
        if (std::fabs(plane[f]) > std::fabs(plane[best]))
            best = f;
    return best;
}
} // namespace

// Every way a render can go wrong, with the exit code and the one line that tells it. Usage
// errors (2) stop before anything is written; failed work (1) still writes the output, and the
// summary names only the effects that ran.
TEST_F(TavloApp, RenderProblemsExitWithOneClearLineEach) {
    fs::path input = path("in.wav");
    writeFloatWav(input, testSignal(2, 48000), 48000);
    const std::string out = path("out.wav");
    auto scene = [&](const char* name, const std::string& settingsJson) {
        fs::path file = path(name);
        std::ofstream(file) << R"({"sources": [{"id": "audio_file_source", "name": "Input",
            "filters": [{"id": "vst3_filter", "name": "F", "settings": )"
                            << settingsJson << "}]}]}";
        return file.string();
    };
    const std::string sidechainFile = path("sc.wav");
    writeFloatWav(sidechainFile, testSignal(2, 4800), 48000);
    const std::string fractionalRateScene = path("rate.json");
    std::ofstream(fractionalRateScene) << R"({"sources": [{"id": "audio_file_source",
        "name": "Input"}], "audio": {"sample_rate": 44100.5, "layout": "stereo"}})";
    // One rule for a scene's rate: a whole number from 8000 to 384000, whatever the value.
    auto rateScene = [&](const char* name, const char* rate) {
        fs::path file = path(name);
        std::ofstream(file) << R"({"sources": [{"id": "audio_file_source", "name": "Input"}],
            "audio": {"sample_rate": )"
                            << rate << "}}";
        return file.string();
    };
    // A file at 1 Hz would be converted into a stream 48000 times as long.
    const std::string oneHertz = path("1hz.wav");
    writeFloatWav(oneHertz, testSignal(1, 100), 1);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<const char*> messages; // each on a line of standard error
    };
    const std::vector<std::string> render = {"render", input, out};
    const Case cases[] = {
        {"unknown --set key",
         joined(render, {effect("Gain"), {"--set", "threshold=-20"}}),
         2,
         {"vst3_filter 1 does not know the key 'threshold'", "vst3_plugin, vst3_path"}},
        {"shared --set key nobody knows",
         joined(render, {{"--set", "threshold=-20"}}),
         2,
         {"no filter of the command line knows the key 'threshold'"}},
        {"state of odd length",
         joined(render, {effect("Gain"), {"--set", "vst3_state=abc"}}),
         2,
         {"vst3_state", "hexadecimal"}},
        {"state that is not hex",
         joined(render, {effect("Gain"), {"--set", "vst3_state=zz00"}}),
         2,
         {"vst3_state", "hexadecimal"}},
        {"--param before any --vst3", joined(render, {{"--param", "Gain=1"}}), 2, {"--param"}},
        {"unknown parameter",
         joined(render, {effect("Gain"), {"--param", "Volume=1"}}),
         2,
         {"no parameter of that title or id", "Gain"}},
        {"read-only parameter",
         joined(render, {effect("Meter"), {"--param", "Meter=0.5"}}),
         2,
         {"'Meter' is read-only"}},
        {"value out of range",
         joined(render, {effect("Gain"), {"--param", "Gain=3"}}),
         2,
         {"3 is outside 0 .. 2"}},
        {"value that is no number",
         joined(render, {effect("Gain"), {"--param", "Gain=loud"}}),
         2,
         {"'loud' is not a number"}},
        {"scene settings of the wrong type",
         {"render", input, out, "--scene", scene("settings.json", "5")},
         2,
         {"\"settings\" must be an object"}},
        {"scene effect id of the wrong type",
         {"render", input, out, "--scene", scene("id.json", R"({"vst3_plugin": 42})")},
         2,
         {"\"vst3_plugin\" must be a text"}},
        {"scene state that is not hex",
         {"render", input, out, "--scene",
          scene("state.json", R"({"vst3_plugin": "00", "vst3_state": "abc"})")},
         2,
         {"\"vst3_state\" must be hexadecimal text of even length"}},
        {"scene rate that is not a whole number",
         {"render", input, out, "--scene", fractionalRateScene},
         2,
         {"\"sample_rate\" must be a whole number"}},
        {"scene rate of 0",
         {"render", input, out, "--scene", rateScene("r0.json", "0")},
         2,
         {"\"sample_rate\" must be a whole number from 8000 to 384000"}},
        {"scene rate too large to hold",
         {"render", input, out, "--scene", rateScene("rbig.json", "1e308")},
         2,
         {"\"sample_rate\" must be a whole number from 8000 to 384000"}},
        {"scene rate below the range",
         {"render", input, out, "--scene", rateScene("rlow.json", "4000")},
         2,
         {"\"sample_rate\" must be a whole number from 8000 to 384000"}},
        {"input rate outside the resampler's range",
         {"render", oneHertz, out},
         2,
         {"1 Hz is outside what the resampler converts"}},
        // A longer packet is taken for a break in the stream and never comes out whole.
        {"packet longer than a second",
         joined(render, {{"--packet", "48001"}, effect("Gain")}),
         2,
         {"--packet", "at most one second (48000 frames at 48000 Hz)"}},
        // Written while it is read, the input would be lost; the test checks it is kept.
        {"output over the input",
         joined({"render", input, (dir_ / "." / "in.wav").string()}, {effect("Gain")}),
         2,
         {"is the input file"}},
        {"output over the side-chain",
         joined({"render", input, sidechainFile}, {effect("Gain"), {"--sidechain", sidechainFile}}),
         2,
         {"is the side-chain file"}},
        {"missing bundle",
         joined(render, {{"--vst3", path("vst3/Gone.vst3"), "--class", fixtureClass("Gain")}}),
         1,
         {"filter 'vst3_filter 1': the effect Gone did not load", "Gone.vst3"}},
        {"wrong class id",
         joined(render, {{"--vst3", fixtureBundle("Gain"), "--class", fixtureClass("NotThere")}}),
         1,
         {"did not load", "No VST3 Audio Module Class"}},
        {"refused bus layout",
         joined(render, {effect("RefuseAndKeep"), {"--layout", "mono"}}),
         1,
         {"the effect RefuseAndKeep did not load: Failed to set input bus to tavlo speaker "
          "layout."}},
        // Refused at the host's layout and as linked mono instances: the reason told once.
        {"refused bus layout, both ways",
         joined(render, {effect("RefuseAndKeep"), {"--layout", "5.1"}}),
         1,
         {"did not load: Failed to set input bus to tavlo speaker layout."}},
        {"process() fails", joined(render, {effect("ProcessFails")}), 1, {"failed to process"}},
        {"non-finite output", joined(render, {effect("OutputNan")}), 1, {"not finite"}},
        {"one of two effects missing",
         joined(render, {effect("Gain"),
                         {"--vst3", path("vst3/Gone.vst3"), "--class", fixtureClass("Gain")}}),
         1,
         {"filter 'vst3_filter 2': the effect Gone did not load"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(out);
        ProcessResult result = tavlo(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // The module's own warnings may come first (the test's VST3 folder is empty).
        size_t errorLines = 0;
        for (const std::string& line : nonEmptyLines(result.err))
            errorLines += line.rfind("tavlo: error: ", 0) == 0;
        EXPECT_GE(errorLines, 1u) << result.err;
        for (const char* message : c.messages)
            EXPECT_TRUE(hasLineWith(result.err, message)) << message << "\n" << result.err;
        if (c.exitCode == 2) {
            EXPECT_FALSE(fs::exists(out));
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_TRUE(fs::exists(out));
            // Only effects that loaded are named as having run.
            EXPECT_EQ(result.out.find("Gone"), std::string::npos) << result.out;
            EXPECT_EQ(result.out.find("RefuseAndKeep"), std::string::npos) << result.out;
            EXPECT_EQ(result.out.find("ProcessFails"), std::string::npos) << result.out;
            // Each reason once, however many ways the load was tried.
            for (const std::string& line : nonEmptyLines(result.err)) {
                const std::string reason = "Failed to set input bus to tavlo speaker layout.";
                EXPECT_EQ(line.find(reason), line.rfind(reason)) << line;
            }
        }
    }
    // No render wrote over a file it reads.
    EXPECT_EQ(readWav(input).planes.at(0).size(), 48000u);
    EXPECT_EQ(readWav(sidechainFile).planes.at(0).size(), 4800u);
}

TEST_F(TavloApp, HelpAndVersionAndTheScannersUsage) {
    ProcessResult help = tavlo({"render", "--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find("--keep-latency"), std::string::npos) << help.out;
    ProcessResult version = tavlo({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out.rfind("tavlo ", 0), 0u) << version.out;
    // Every command has its usage, with its own name in it; tavlo alone is a usage error.
    for (const char* command :
         {"render", "params", "plugins", "presets", "gui", "modules", "make-clip"}) {
        ProcessResult usage = tavlo({command, "--help"});
        EXPECT_EQ(usage.exitCode, 0) << command << ": " << usage.err;
        EXPECT_NE(usage.out.find(std::string("tavlo ") + command), std::string::npos) << usage.out;
    }
    ProcessResult alone = tavlo({});
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_NE(alone.err.find("Usage:"), std::string::npos) << alone.err;

    const fs::path scanner = fs::path(TAVLO_EXECUTABLE).parent_path() / "orvane-scanner";
    ChildOptions inTestFolder;
    inTestFolder.workingDirectory = dir_.string();
    const ChildResult usage = runChild({scanner.string(), "--help"}, inTestFolder);
    EXPECT_EQ(usage.exitStatus, 1);
    EXPECT_NE(usage.err.find("Usage:"), std::string::npos) << usage.err;
    EXPECT_FALSE(fs::exists(dir_ / "--help"));
}

// `tavlo params` shows the controller's view of a parameter, and --param sets it in the
// parameter's own units before the first block: the component processes with it (the audio is
// halved exactly) and its saved state holds it.
TEST_F(TavloApp, ParametersAreListedAndSetByTitleOrId) {
    ProcessResult table = tavlo(joined({"params"}, {effect("Gain")}));
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_TRUE(hasLineWith(table.out, "Gain")) << table.out;
    EXPECT_TRUE(hasLineWith(table.out, "0 .. 2")) << table.out;

    ProcessResult json = tavlo(joined({"params", "--json"}, {effect("Meter")}));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    Json::Value document;
    std::istringstream stream(json.out);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &document, nullptr))
        << json.out;
    const Json::Value& parameters = document["parameters"];
    ASSERT_EQ(parameters.size(), 2u) << json.out;
    EXPECT_EQ(parameters[0]["title"].asString(), "Gain");
    EXPECT_EQ(parameters[0]["default"].asDouble(), 1.0);
    EXPECT_EQ(parameters[0]["max"].asDouble(), 2.0);
    EXPECT_EQ(parameters[0]["default_text"].asString(), "1.000");
    EXPECT_TRUE(parameters[0]["automatable"].asBool());
    EXPECT_EQ(parameters[1]["title"].asString(), "Meter");
    EXPECT_TRUE(parameters[1]["read_only"].asBool());

    fs::path input = path("in.wav");
    writeFloatWav(input, testSignal(2, 48000), 48000);
    for (const char* assignment : {"Gain=0.5", "gain=0.5", "0=0.5"}) {
        SCOPED_TRACE(assignment);
        ProcessResult result =
            tavlo(joined({"render", input, path("half.wav"), "--save-scene", path("s.json")},
                         {effect("Gain"), {"--param", assignment}}));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        WavContents in = readWav(input), out = readWav(path("half.wav"));
        ASSERT_EQ(out.planes.size(), 2u);
        for (size_t c = 0; c < 2; ++c)
            for (size_t f = 0; f < in.planes[c].size(); ++f)
                ASSERT_EQ(out.planes[c][f], 0.5f * in.planes[c][f]) << c << " " << f;
        // The fixture's state is its gain as a float: 0.5 is 00 00 00 3f.
        EXPECT_EQ(firstFilterSettings(path("s.json"))["vst3_state"].asString(), "0000003f");
    }
}

// An effect whose buses refuse the layout given: the hint names another layout, not that one.
TEST_F(TavloApp, ParamsOfAnEffectThatRefusesTheLayoutHintsAtAnother) {
    ProcessResult result =
        tavlo(joined({"params"}, {{"--vst3", fixtureBundle("RefuseAndKeep"), "--class",
                                   fixtureClass("RefuseAndKeep"), "--layout", "mono"}}));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_TRUE(hasLineWith(result.err, "did not load: Failed to set input bus")) << result.err;
    EXPECT_TRUE(hasLineWith(result.err, "try --layout stereo")) << result.err;
    EXPECT_FALSE(hasLineWith(result.err, "try --layout mono")) << result.err;
}

// A real effect hears a parameter given by title: ZaMaximX2's saved state carries it.
TEST_F(TavloApp, RealEffectParameterByTitleReachesItsState) {
    const std::string bundle = "/usr/lib/vst3/ZaMaximX2.vst3";
    if (!fs::exists(bundle))
        GTEST_SKIP() << "zam-plugins not installed";
    fs::path input = path("in.wav");
    writeFloatWav(input, testSignal(2, 48000), 48000);
    ProcessResult result = tavlo({"render", input, path("out.wav"), "--vst3", bundle, "--class",
                                  "2046504473616C6332584D5A00000000", "--param", "Threshold=-18",
                                  "--param", "Output Ceiling=-1", "--save-scene", path("s.json")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string state = firstFilterSettings(path("s.json"))["vst3_state"].asString();
    EXPECT_NE(state.find("746872657368002d313800"), std::string::npos) << state; // thresh -18
    EXPECT_NE(state.find("6365696c002d3100"), std::string::npos) << state;       // ceil -1
}

// A mono DC side-chain of 0.25 that lasts half the input: the fixture adds its side-chain to
// the output, so the output is the input plus 0.25 while the side-chain plays, and the input
// after it ends. A chain applies its filters in order, each with its own parameters, and a
// saved scene brings the side-chain file back.
// Audio files named in a scene: saved as absolute paths, so that the scene plays the same
// files from any folder, and a relative path (a scene written by hand, or moved with its
// audio) is taken from the scene file's folder, not from where the command runs.
TEST_F(TavloApp, SceneFilePathsAreTheScenesNotTheWorkingFolders) {
    fs::create_directories(path("project"));
    writeFloatWav(path("project/in.wav"), testSignal(2, 4800), 48000);
    writeFloatWav(path("project/dc.wav"), Planes(1, std::vector<float>(4800, 0.25f)), 48000);
    ProcessResult saved =
        tavlo(joined({"render", "in.wav", "out.wav", "--save-scene", "scene.json"},
                     {effect("SidechainAdds"), {"--sidechain", "dc.wav"}}),
              path("project"));
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    Json::Value scene = readJson(path("project/scene.json"));
    std::set<std::string> files;
    for (Json::Value& source : scene["sources"]) {
        files.insert(source["settings"]["path"].asString());
        // The same scene with the side-chain's path relative, used from the folder above.
        if (source["settings"]["path"].asString() == path("project/dc.wav").string())
            source["settings"]["path"] = "dc.wav";
    }
    EXPECT_EQ(files, (std::set<std::string>{path("project/in.wav").string(),
                                            path("project/dc.wav").string()}));
    std::ofstream(path("project/scene.json")) << scene;
    ProcessResult moved =
        tavlo({"render", path("project/in.wav"), "again.wav", "--scene", "project/scene.json"},
              dir_.string());
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_EQ(readWav(path("again.wav")).planes, readWav(path("project/out.wav")).planes)
        << "the side-chain came from the scene's folder";
}

TEST_F(TavloApp, SidechainFromAFileAndChainsInOrder) {
    fs::path input = path("in.wav");
    const size_t frames = 48000;
    writeFloatWav(input, testSignal(2, frames), 48000);
    writeFloatWav(path("dc.wav"), Planes(1, std::vector<float>(frames / 2, 0.25f)), 48000);
    const WavContents in = readWav(input);
    // out = after × (gain × in + side-chain)
    auto expectOutput = [&](const fs::path& file, float gain, float sidechainLevel, float after) {
        WavContents out = readWav(file);
        ASSERT_EQ(out.planes.size(), 2u);
        ASSERT_EQ(out.planes[0].size(), frames);
        for (size_t c = 0; c < 2; ++c) {
            for (size_t f = 0; f < frames; ++f) {
                float dc = f < frames / 2 ? sidechainLevel : 0.0f;
                ASSERT_NEAR(out.planes[c][f], after * (gain * in.planes[c][f] + dc), 1e-4)
                    << "channel " << c << " frame " << f;
            }
        }
    };
    const std::vector<std::string> sidechain = {"--sidechain", path("dc.wav")};
    for (const char* layout : {"stereo", "mono"}) {
        SCOPED_TRACE(layout);
        ProcessResult result = tavlo(joined({"render", input, path("sc.wav"), "--layout", layout},
                                            {effect("SidechainAdds"), sidechain}));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The reference: the input brought to that layout without any effect.
        ProcessResult dry = tavlo({"render", input, path("dry.wav"), "--layout", layout});
        ASSERT_EQ(dry.exitCode, 0) << dry.err;
        WavContents reference = readWav(path("dry.wav")), out = readWav(path("sc.wav"));
        ASSERT_EQ(out.planes.size(), reference.planes.size());
        for (size_t c = 0; c < out.planes.size(); ++c)
            for (size_t f = 0; f < frames; ++f)
                ASSERT_NEAR(out.planes[c][f],
                            reference.planes[c][f] + (f < frames / 2 ? 0.25f : 0.0f), 1e-4)
                    << "channel " << c << " frame " << f;
    }

    // Gain (x0.5) then the side-chain: 0.5 in + 0.25; the other way round: 0.5 (in + 0.25).
    ProcessResult gainFirst = tavlo(
        joined({"render", input, path("a.wav"), "--save-scene", path("a.json")},
               {effect("Gain"), {"--param", "Gain=0.5"}, effect("SidechainAdds"), sidechain}));
    ASSERT_EQ(gainFirst.exitCode, 0) << gainFirst.err;
    EXPECT_NE(gainFirst.out.find("vst3_filter (Gain), vst3_filter (SidechainAdds)"),
              std::string::npos)
        << gainFirst.out;
    expectOutput(path("a.wav"), 0.5f, 0.25f, 1.0f);
    ProcessResult gainLast = tavlo(
        joined({"render", input, path("b.wav")},
               {effect("SidechainAdds"), sidechain, effect("Gain"), {"--param", "Gain=0.5"}}));
    ASSERT_EQ(gainLast.exitCode, 0) << gainLast.err;
    expectOutput(path("b.wav"), 1.0f, 0.25f, 0.5f);

    ProcessResult restored =
        tavlo({"render", input, path("restored.wav"), "--scene", path("a.json")});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    expectOutput(path("restored.wav"), 0.5f, 0.25f, 1.0f);
}

// An impulse comes out at the frame it went in: the chain's latency is cut from the start of
// the output and the tail flushed at its end, unless --keep-latency keeps the shift.
TEST_F(TavloApp, LatencyIsCompensatedUnlessKept) {
    const size_t frames = 48000, at = 20000;
    fs::path input = path("impulse.wav");
    writeFloatWav(input, impulse(2, frames, at), 48000);
    struct Case {
        const char* what;
        std::vector<std::string> chain;
        size_t latency;
    };
    std::vector<Case> cases = {
        {"64-sample fixture", effect("Delay64"), 64},
        {"two of them", joined(effect("Delay64"), {effect("Delay64")}), 128},
    };
    if (fs::exists("/usr/lib/vst3/ZaMaximX2.vst3"))
        cases.push_back({"ZaMaximX2",
                         {"--vst3", "/usr/lib/vst3/ZaMaximX2.vst3", "--class",
                          "2046504473616C6332584D5A00000000"},
                         480});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessResult aligned = tavlo(joined({"render", input, path("aligned.wav")}, {c.chain}));
        ASSERT_EQ(aligned.exitCode, 0) << aligned.err;
        EXPECT_NE(aligned.out.find("latency " + std::to_string(c.latency) + " samples"),
                  std::string::npos)
            << aligned.out;
        WavContents out = readWav(path("aligned.wav"));
        ASSERT_EQ(out.planes.size(), 2u);
        EXPECT_EQ(out.planes[0].size(), frames);
        EXPECT_EQ(loudestFrame(out.planes[0]), at);

        ProcessResult kept =
            tavlo(joined({"render", input, path("kept.wav"), "--keep-latency"}, {c.chain}));
        ASSERT_EQ(kept.exitCode, 0) << kept.err;
        WavContents shifted = readWav(path("kept.wav"));
        EXPECT_EQ(shifted.planes[0].size(), frames);
        EXPECT_EQ(loudestFrame(shifted.planes[0]), at + c.latency);

        // A pre-roll of silence runs through the chain first and is cut with the latency:
        // the same output, bit for bit, as long as the input.
        ProcessResult prerolled =
            tavlo(joined({"render", input, path("preroll.wav"), "--preroll", "0.3"}, {c.chain}));
        ASSERT_EQ(prerolled.exitCode, 0) << prerolled.err;
        WavContents afterPreroll = readWav(path("preroll.wav"));
        EXPECT_EQ(afterPreroll.planes, out.planes);
    }
}

TEST_F(TavloApp, SceneKeepsTheOutputRateAndLayout) {
    fs::path input = path("in.wav");
    writeFloatWav(input, testSignal(2, 48000), 48000);
    ProcessResult first = tavlo(joined({"render", input, path("first.wav"), "--layout", "mono",
                                        "--rate", "44100", "--save-scene", path("scene.json")},
                                       {effect("Gain")}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ProcessResult second =
        tavlo({"render", input, path("second.wav"), "--scene", path("scene.json")});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    WavContents out = readWav(path("second.wav"));
    EXPECT_EQ(out.sampleRate, 44100);
    EXPECT_EQ(out.planes.size(), 1u);
    EXPECT_TRUE(out.planes == readWav(path("first.wav")).planes);
    // Given on the command line, the format wins over the scene's.
    ProcessResult stereo = tavlo(
        {"render", input, path("third.wav"), "--scene", path("scene.json"), "--layout", "stereo"});
    ASSERT_EQ(stereo.exitCode, 0) << stereo.err;
    EXPECT_EQ(readWav(path("third.wav")).planes.size(), 2u);
}

TEST_F(TavloApp, PluginsJsonCarriesVendorCategoryAndLayout) {
    for (const char* name : {"Gain", "AuxStereo", "NoMainOutput"})
        fs::copy(fixtureBundle(name), path("vst3") / (std::string(name) + ".vst3"),
                 fs::copy_options::recursive);
    ProcessResult result = tavlo({"plugins", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Json::Value document;
    std::istringstream stream(result.out);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &document, nullptr))
        << result.out;
    std::map<std::string, Json::Value> byName;
    for (const Json::Value& plugin : document["plugins"])
        byName[plugin["name"].asString()] = plugin;
    ASSERT_EQ(byName.size(), 3u) << result.out;
    EXPECT_EQ(byName["Gain"]["vendor"].asString(), "Orvane Fixtures");
    EXPECT_EQ(byName["Gain"]["category"].asString(), "Fx|Dynamics");
    EXPECT_EQ(byName["Gain"]["main_input_channels"].asInt(), 2);
    EXPECT_EQ(byName["Gain"]["sidechain_channels"].asInt(), 0);
    EXPECT_EQ(byName["AuxStereo"]["sidechain_channels"].asInt(), 2);
    EXPECT_FALSE(byName["NoMainOutput"]["loads"].asBool());
    EXPECT_TRUE(document["skipped"].isArray()) << "the bundles the scan gave up, none here";
}

// End-to-end tests of what a render leaves on disk: outputs appear only when complete, a file
// already under the output's name survives a render that fails, is interrupted or fills the
// disk, parallel saves of one scene never mix, and no output may replace a file the render
// reads. Also: a scene renders as the window plays it (unchecked filters, unused sources).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <thread>

#include "app_test_support.h"
#include "temp_dir.h"

namespace {
std::string fixtureBundle(const char* name) {
    return (fs::path(ORVANE_FIXTURE_DIR) / (std::string(name) + ".vst3")).string();
}

std::vector<std::string> effect(const char* name) {
    return {"--vst3", fixtureBundle(name), "--class", orvane::fixtures::classIdText(name).data()};
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

std::string fileText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// Names of the folder's temporary files (".NAME.tmp-...", "NAME.tmp-...").
std::vector<std::string> temporaryFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

// A tavlo run in the background, its standard error going to a file; optional limit on the
// size of files it may write (a full disk, as the writes see it).
struct BackgroundRun {
    pid_t pid = -1;
    fs::path errFile;

    int wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
};

BackgroundRun startTavlo(const std::vector<std::string>& arguments, const fs::path& errFile,
                         rlim_t fileSizeLimit = RLIM_INFINITY) {
    std::vector<std::string> words{TAVLO_EXECUTABLE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    BackgroundRun run;
    run.errFile = errFile;
    run.pid = fork();
    if (run.pid == 0) {
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_WRONLY);
        dup2(err, STDERR_FILENO);
        dup2(null, STDOUT_FILENO);
        if (fileSizeLimit != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
            rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return run;
}
} // namespace

// A signal in the middle of a render through a slow effect: the temporary output goes, the
// file that was there stays, one line says why, and the exit status is 128 + the signal.
TEST_F(TavloApp, InterruptedRenderRemovesItsTemporaryFileAndKeepsThePreviousOne) {
    const fs::path input = writeTenSecondInput();
    const fs::path out = path("out.wav");
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        std::ofstream(out) << "the previous render";
        BackgroundRun run =
            startTavlo(joined({"render", input, out, "--plot", path("p.png")}, effect("Slow")),
                       path("err.txt"));
        // Sent once the output is being written.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (temporaryFiles(dir_).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(temporaryFiles(dir_).empty()) << fileText(path("err.txt"));
        kill(run.pid, signalNumber);
        EXPECT_EQ(run.wait(), 128 + signalNumber);
        const std::string err = fileText(path("err.txt"));
        EXPECT_TRUE(hasLineWith(err, "tavlo: error: interrupted by SIG")) << err;
        EXPECT_EQ(fileText(out), "the previous render");
        EXPECT_FALSE(fs::exists(path("p.png")));
        EXPECT_EQ(temporaryFiles(dir_), std::vector<std::string>{});
    }
}

// A disk that fills up (here a limit on the file size) fails the render and leaves the files
// that were there, not shortened ones; so does a render whose chain fails to start.
TEST_F(TavloApp, FailedRenderLeavesTheFilesThatWereThere) {
    const fs::path input = writeTenSecondInput(); // 3.8 MB of output
    const fs::path out = path("out.wav"), scene = path("s.json");
    std::ofstream(out) << "old audio";
    std::ofstream(scene) << R"({"sources": []})";
    BackgroundRun full =
        startTavlo({"render", input, out, "--save-scene", scene}, path("err.txt"), 1 << 20);
    EXPECT_EQ(full.wait(), 1);
    EXPECT_TRUE(hasLineWith(fileText(path("err.txt")), "cannot write '" + out.string() + "'"))
        << fileText(path("err.txt"));
    EXPECT_EQ(fileText(out), "old audio");
    EXPECT_EQ(fileText(scene), R"({"sources": []})");
    EXPECT_EQ(temporaryFiles(dir_), std::vector<std::string>{});

    // And a render that completes replaces them.
    ProcessResult done = tavlo({"render", input, out, "--save-scene", scene});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(readWav(out).planes.at(0).size(), 480000u);
    EXPECT_EQ(readJson(scene)["sources"].size(), 1u);
    EXPECT_EQ(temporaryFiles(dir_), std::vector<std::string>{});
}

// Four renders at once saving one scene path, several rounds: every save is whole.
TEST_F(TavloApp, ParallelSavesOfOneSceneNeverMix) {
    const fs::path input = path("in.wav");
    writeFloatWav(input, testSignal(2, 4800), 48000);
    const fs::path scene = path("shared.json");
    for (int round = 0; round < 4; ++round) {
        std::vector<BackgroundRun> runs;
        for (int i = 0; i < 4; ++i)
            runs.push_back(
                startTavlo(joined({"render", input, path("out" + std::to_string(i) + ".wav"),
                                   "--save-scene", scene},
                                  effect("Gain")),
                           path("err" + std::to_string(i) + ".txt")));
        for (size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i].wait(), 0) << fileText(path("err" + std::to_string(i) + ".txt"));
        const Json::Value saved = readJson(scene);
        ASSERT_EQ(saved["sources"].size(), 1u) << "round " << round << ": " << fileText(scene);
        EXPECT_EQ(saved["sources"][0]["filters"][0]["id"].asString(), "vst3_filter");
        EXPECT_EQ(temporaryFiles(dir_), std::vector<std::string>{});
    }
}

// No output may land on a file the render reads, nor two outputs on one file: refused before
// anything is written, and the files stay as they were.
TEST_F(TavloApp, OutputsOntoFilesTheRenderUsesAreRefused) {
    const fs::path input = path("in.wav"), sidechain = path("sc.wav"), out = path("out.wav");
    writeFloatWav(input, testSignal(2, 4800), 48000);
    writeFloatWav(sidechain, testSignal(1, 4800), 48000);
    std::ofstream(out) << "old audio";
    const std::vector<std::string> render =
        joined({"render", input, out, "--sidechain", sidechain}, effect("SidechainAdds"));
    struct Case {
        std::vector<std::string> extra;
        const char* message;
    };
    const Case cases[] = {
        {{"--plot", input}, "--plot '"},
        {{"--plot", (dir_ / "." / "sc.wav").string()}, "is the side-chain file"},
        {{"--plot", out}, "names the same file as the output"},
        {{"--save-scene", input}, "is the input file"},
        {{"--save-scene", out}, "--save-scene"},
        {{"--save-preset", sidechain}, "is the side-chain file"},
        {{"--save-preset", path("x.json"), "--save-scene", path("x.json")},
         "names the same file as"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.front() + " " + c.extra.at(1));
        ProcessResult result = tavlo(joined(render, c.extra));
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_TRUE(hasLineWith(result.err, c.message)) << result.err;
        EXPECT_EQ(readWav(input).planes.at(0).size(), 4800u);
        EXPECT_EQ(readWav(sidechain).planes.at(0).size(), 4800u);
        EXPECT_EQ(fileText(out), "old audio");
        EXPECT_FALSE(fs::exists(path("x.json")));
    }
}

// A scene renders as the window plays it: an unchecked filter does not run (the summary says
// it was skipped), a source no filter takes as its side-chain is ignored, and the side-chain
// source a filter names plays into it.
TEST_F(TavloApp, SceneRendersAsTheWindowPlaysIt) {
    const fs::path input = path("in.wav");
    const size_t frames = 48000;
    writeFloatWav(input, testSignal(2, frames), 48000);
    writeFloatWav(path("dc.wav"), Planes(1, std::vector<float>(frames, 0.25f)), 48000);
    const WavContents in = readWav(input);
    // Gain x0.5, then the side-chain added: the saved scene names the side-chain source.
    ProcessResult made =
        tavlo(joined(joined(joined({"render", input, path("a.wav"), "--save-scene", path("a.json")},
                                   effect("Gain")),
                            {"--param", "Gain=0.5"}),
                     joined(effect("SidechainAdds"), {"--sidechain", path("dc.wav")})));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    Json::Value scene = readJson(path("a.json"));
    ASSERT_EQ(scene["sources"].size(), 2u);
    const Json::ArrayIndex played = scene["sources"][0]["filters"].size() > 0 ? 0 : 1;
    auto write = [&](const char* name, const Json::Value& value) {
        std::ofstream(path(name)) << value;
        return path(name).string();
    };
    auto expectOutput = [&](const fs::path& file, float gain, float dc) {
        WavContents out = readWav(file);
        ASSERT_EQ(out.planes.size(), 2u);
        ASSERT_EQ(out.planes[0].size(), frames);
        for (size_t c = 0; c < 2; ++c)
            for (size_t f = 0; f < frames; ++f)
                ASSERT_NEAR(out.planes[c][f], gain * in.planes[c][f] + dc, 1e-4)
                    << "channel " << c << " frame " << f;
    };

    Json::Value gainOff = scene;
    gainOff["sources"][played]["filters"][0]["enabled"] = false;
    ProcessResult skipped = tavlo({"render", input, path("b.wav"), "--scene",
                                   write("off.json", gainOff), "--save-scene", path("b.json")});
    ASSERT_EQ(skipped.exitCode, 0) << skipped.err;
    expectOutput(path("b.wav"), 1.0f, 0.25f);
    EXPECT_NE(skipped.out.find("skipped"), std::string::npos) << skipped.out;
    EXPECT_EQ(skipped.out.find("(Gain)"), std::string::npos) << skipped.out;
    // The same as JSON: the effect that ran, the filter that was skipped.
    ProcessResult json =
        tavlo({"render", input, path("j.wav"), "--scene", path("off.json"), "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    Json::Value record;
    std::istringstream(json.out) >> record;
    EXPECT_EQ(record["input"].asString(), input.string());
    EXPECT_EQ(record["output"].asString(), path("j.wav").string());
    EXPECT_EQ(record["frames"].asUInt64(), frames);
    EXPECT_EQ(record["rate"].asUInt(), 48000u);
    EXPECT_EQ(record["layout"].asString(), "stereo");
    EXPECT_EQ(record["effects_ran"].size(), 1u);
    EXPECT_NE(record["effects_ran"][0].asString().find("SidechainAdds"), std::string::npos);
    EXPECT_EQ(record["effects_skipped"].size(), 1u);
    EXPECT_EQ(record["status"].asString(), "ok");
    EXPECT_TRUE(record["peak_out_dbfs"].isDouble());
    EXPECT_EQ(record["problems"].size(), 0u);
    // Saved again, the filter is still there and still unchecked.
    const Json::Value resaved = readJson(path("b.json"))["sources"][played]["filters"];
    ASSERT_EQ(resaved.size(), 2u);
    EXPECT_FALSE(resaved[0]["enabled"].asBool());

    // The side-chain source is still in the scene, but no filter names it.
    Json::Value unused = scene;
    for (Json::Value& filter : unused["sources"][played]["filters"])
        filter["settings"].removeMember("sidechain_source");
    ProcessResult ignored =
        tavlo({"render", input, path("c.wav"), "--scene", write("unused.json", unused)});
    ASSERT_EQ(ignored.exitCode, 0) << ignored.err;
    EXPECT_EQ(ignored.err.find("side-chain"), std::string::npos) << ignored.err;
    expectOutput(path("c.wav"), 0.5f, 0.0f);
}

// A folder of files through one chain, three at a time: each output is bit for bit what a
// render of that file alone gives (the side-chain reaches every job's own effect), a file
// that fails is reported and the others are still written, and the exit status tells.
TEST_F(TavloApp, BatchRendersEachFileAsAloneAndGoesOnPastAFailure) {
    fs::create_directories(path("in"));
    std::vector<std::string> inputs;
    for (int i = 0; i < 5; ++i) {
        const fs::path file = path("in/take" + std::to_string(i) + ".wav");
        writeFloatWav(file, testSignal(2, 4800 + 1000 * size_t(i)), 48000);
        inputs.push_back(file);
    }
    writeFloatWav(path("dc.wav"), Planes(1, std::vector<float>(3000, 0.25f)), 48000);
    const std::vector<std::string> chain =
        joined(joined(effect("Gain"), {"--param", "Gain=0.5"}),
               joined(effect("SidechainAdds"), {"--sidechain", path("dc.wav")}));
    std::ofstream(path("in/broken.wav")) << "not audio";
    std::vector<std::string> batch = inputs;
    batch.insert(batch.begin() + 2, path("in/broken.wav"));
    ProcessResult result = tavlo(joined(joined({"render"}, batch),
                                        joined({"--out-dir", path("out"), "--jobs", "3"}, chain)));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_TRUE(hasLineWith(result.err, "broken.wav: ")) << result.err;
    EXPECT_TRUE(hasLineWith(result.out, "rendered 5 of 6 files into")) << result.out;
    EXPECT_FALSE(fs::exists(path("out/broken.wav")));
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        EXPECT_TRUE(hasLineWith(result.out, input + ": rendered")) << result.out;
        ProcessResult alone = tavlo(joined({"render", input, path("alone.wav")}, chain));
        ASSERT_EQ(alone.exitCode, 0) << alone.err;
        // Byte for byte: header and samples (no chunk carries the time of writing).
        const std::string batched = readFile(path("out") / fs::path(input).filename());
        EXPECT_FALSE(batched.empty());
        EXPECT_TRUE(batched == readFile(path("alone.wav")));
    }
    EXPECT_EQ(temporaryFiles(path("out")), std::vector<std::string>{});

    // As JSON: one object per file, the broken one "failed", then the total.
    ProcessResult json =
        tavlo(joined(joined({"render"}, batch), {"--out-dir", path("j"), "--json"}));
    EXPECT_EQ(json.exitCode, 1);
    const std::vector<std::string> lines = nonEmptyLines(json.out);
    ASSERT_EQ(lines.size(), batch.size() + 1) << json.out;
    size_t failedRecords = 0;
    for (size_t i = 0; i < batch.size(); ++i) {
        Json::Value record;
        std::istringstream(lines[i]) >> record;
        failedRecords += record["status"].asString() == "failed";
    }
    EXPECT_EQ(failedRecords, 1u);
    // All well: exit 0. Two inputs of one name, or a one-file option, are refused up front.
    ProcessResult fine = tavlo(joined(joined({"render"}, inputs), {"--out-dir", path("out2")}));
    EXPECT_EQ(fine.exitCode, 0) << fine.err;
    fs::create_directories(path("other"));
    fs::copy_file(inputs[0], path("other/take0.wav"));
    EXPECT_EQ(
        tavlo({"render", inputs[0], path("other/take0.wav"), "--out-dir", path("o3")}).exitCode, 2);
    EXPECT_EQ(
        tavlo({"render", inputs[0], "--out-dir", path("o4"), "--plot", path("p.png")}).exitCode, 2);
}

// Off a terminal a render prints no progress unless asked; asked, a line every few seconds.
TEST_F(TavloApp, ProgressLinesOnlyWhenAsked) {
    const fs::path input = path("in.wav");
    writeFloatWav(input, testSignal(2, 48000 * 8), 48000); // about 4 s through Slow
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        std::vector<std::string> arguments =
            joined({"render", input, path("out.wav")}, effect("Slow"));
        if (asked)
            arguments.push_back("--progress");
        ProcessResult result = tavlo(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        size_t lines = 0;
        for (const std::string& line : nonEmptyLines(result.err)) {
            const size_t percent = line.find("% ");
            if (percent == std::string::npos || line.find(" left") == std::string::npos)
                continue;
            ++lines;
            EXPECT_EQ(line.size() - percent, std::string("% 00:00 left").size()) << line;
        }
        EXPECT_EQ(lines > 0, asked) << result.err;
    }
}

// A device under the output's name is written in place (a rename would replace /dev/null with
// a plain file), and a link is followed: the file it names gets the audio, the link stays.
TEST_F(TavloApp, OutputsThroughDevicesAndLinksKeepThem) {
    const fs::path input = path("in.wav");
    writeFloatWav(input, testSignal(2, 4800), 48000);
    ProcessResult toNull = tavlo({"render", input, "/dev/null"});
    EXPECT_EQ(toNull.exitCode, 0) << toNull.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    std::ofstream(path("target.wav")) << "old";
    fs::create_symlink("target.wav", path("link.wav"));
    ProcessResult toLink = tavlo({"render", input, path("link.wav")});
    ASSERT_EQ(toLink.exitCode, 0) << toLink.err;
    EXPECT_TRUE(fs::is_symlink(path("link.wav")));
    EXPECT_EQ(readWav(path("target.wav")).planes, readWav(input).planes);
    // A scene saved through a link, as a user keeps the current scene of a project.
    std::ofstream(path("scene.json")) << "{}";
    fs::create_symlink("scene.json", path("current.json"));
    ProcessResult sceneToLink =
        tavlo({"render", input, path("out.wav"), "--save-scene", path("current.json")});
    ASSERT_EQ(sceneToLink.exitCode, 0) << sceneToLink.err;
    EXPECT_TRUE(fs::is_symlink(path("current.json")));
    EXPECT_TRUE(readJson(path("scene.json")).isMember("sources"));
    EXPECT_EQ(temporaryFiles(dir_), std::vector<std::string>{});
}

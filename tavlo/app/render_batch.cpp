/*
 * Runs one prepared chain over many input files with a pool of worker threads. renderBatch first
 * refuses an unusable folder or clashing names; then each worker takes the next job number from a
 * shared counter, builds private inputs with jobFor and passes them to openRenderFiles and
 * renderPrepared. Atomics carry the progress to the calling thread, which draws the bar, joins the
 * workers and totals the outcomes. Each outcome slot is written by the one worker that holds its
 * job, so the slots need no lock.
 */
#include "render_batch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "app_runtime.h"
#include "app_thread.h"
#include "command_error.h"
#include "progress_bar.h"
#include "vst3_filter_keys.h"

namespace {
constexpr std::chrono::milliseconds progressInterval{100};

// Applies the settings onto a new object, so that openRenderFiles can write a job's path into it
// without touching the setup. A null reference gives a newly created object instead of null.
DataRef copyOf(const DataRef& data) {
    DataRef copy = DataRef::created();
    if (data)
        tavlo_data_apply(copy.get(), data.get());
    return copy;
}

// The scene of one job: its own copy of every setting, and source names of its own, since
// filters find their side-chain source by name among all sources of the process.
SceneDescription sceneForJob(const SceneDescription& scene, size_t job) {
    // Job 0 turns "Input" into "Input #1". The side-chain names below get the same suffix, so that
    // a filter finds the source of its own job and not that of a job running beside it.
    const std::string suffix = " #" + std::to_string(job + 1);
    SceneDescription copy;
    for (const SourceDescription& source : scene.sources) {
        SourceDescription s{source.typeId, source.name + suffix, copyOf(source.settings), {}};
        for (const FilterDescription& filter : source.filters) {
            FilterDescription f{filter.typeId, filter.name, copyOf(filter.settings),
                                filter.enabled};
            const std::string named =
                tavlo_data_get_string(f.settings.get(), vst3_filter_keys::kSidechainSource);
            if (!named.empty())
                tavlo_data_set_string(f.settings.get(), vst3_filter_keys::kSidechainSource,
                                      (named + suffix).c_str());
            s.filters.push_back(std::move(f));
        }
        copy.sources.push_back(std::move(s));
    }
    return copy;
}

// The workers read setup here without a lock, so it must not change while they run. The input's
// folder is replaced and its file name kept: "a/x.wav" with the folder "out" goes to "out/x.wav".
std::unique_ptr<RenderInputs> jobFor(const RenderInputs& setup, size_t job) {
    auto inputs = std::make_unique<RenderInputs>();
    inputs->options = setup.options;
    inputs->options.input = setup.options.inputs[job];
    inputs->options.output = (std::filesystem::path(setup.options.outDir) /
                              std::filesystem::path(inputs->options.input).filename())
                                 .string();
    inputs->sampleRate = setup.sampleRate;
    inputs->speakers = setup.speakers;
    inputs->description = sceneForJob(setup.description, job);
    // These indices stay valid because sceneForJob keeps the order of the sources.
    inputs->played = setup.played;
    inputs->sidechain = setup.sidechain;
    inputs->sidechainGiven = setup.sidechainGiven;
    return inputs;
}

// What the batch keeps of one file.
struct JobOutcome {
    int exitCode = exitFailure;
    size_t frames = 0; // the input's length, for the progress display
};
} // namespace

int renderBatch(AppRuntime& runtime, const RenderInputs& setup, const EffectLoadLog& loadLog) {
    ASSERT_APP_THREAD(AppThread::Command);
    const std::vector<std::string>& files = setup.options.inputs;
    std::error_code made;
    std::filesystem::create_directories(setup.options.outDir, made);
    // The error code above is left unread because this test decides: an existing folder passes,
    // and a failed creation ends here.
    if (!std::filesystem::is_directory(setup.options.outDir))
        throw usageError("--out-dir '" + setup.options.outDir + "' is not a folder");
    // Two inputs of one name would be written to one output.
    std::vector<std::string> names;
    for (const std::string& file : files)
        names.push_back(std::filesystem::path(file).filename().string());
    // Sorting puts equal names side by side, as adjacent_find needs: "a/x.wav" and "b/x.wav" are
    // both "x.wav".
    std::sort(names.begin(), names.end());
    if (auto twin = std::adjacent_find(names.begin(), names.end()); twin != names.end())
        throw usageError("two inputs are named '" + *twin +
                         "': their outputs in --out-dir "
                         "would be one file");

    // hardware_concurrency may return 0, hence the lower limit of one. Eight requested jobs for
    // three files make three threads.
    const unsigned jobs =
        std::max(1u, std::min<unsigned>(setup.options.jobs ? setup.options.jobs
                                                           : std::thread::hardware_concurrency(),
                                        unsigned(files.size())));
    std::vector<JobOutcome> outcomes(files.size());
    std::atomic<size_t> next{0};
    std::atomic<size_t> framesSent{0};
    std::atomic<size_t> framesKnown{0}; // of the inputs opened so far
    std::atomic<size_t> finished{0};
    std::mutex printLock;
    const auto started = std::chrono::steady_clock::now();

    auto work = [&] {
        // renderPrepared asserts the command thread, so each worker takes that role.
        setCurrentAppThread(AppThread::Command);
        for (size_t job = next++; job < files.size(); job = next++) {
            RenderReport report;
            report.prefix = files[job] + ": ";
            report.showProgress = false;
            report.framesSentTotal = &framesSent;
            report.printLock = &printLock;
            try {
                std::unique_ptr<RenderInputs> inputs = jobFor(setup, job);
                openRenderFiles(*inputs);
                outcomes[job].frames = inputs->input.frames();
                framesKnown += inputs->input.frames();
                outcomes[job].exitCode = renderPrepared(runtime, *inputs, loadLog, report);
            } catch (const std::exception& error) {
                // An exception that left the thread's function would terminate the process. The
                // options are rebuilt from setup because the job's own inputs are gone after
                // unwinding.
                std::lock_guard<std::mutex> lock(printLock);
                printError(report.prefix + error.what());
                RenderOptions named = setup.options;
                named.input = files[job];
                named.output = (std::filesystem::path(setup.options.outDir) /
                                std::filesystem::path(files[job]).filename())
                                   .string();
                printFailedRecord(named, error.what());
                outcomes[job].exitCode = exitFailure;
            }
            ++finished;
        }
    };
    std::vector<std::thread> threads;
    // work captures this function's locals by reference, so the threads must be joined before
    // those go.
    for (unsigned i = 0; i < jobs; ++i)
        threads.emplace_back(work);
    {
        // The whole batch's share done: the frames sent against those of the files opened,
        // spread over the files still to come by the average length so far.
        ProgressBar progress(100000, 1, setup.options.progress);
        while (progress.visible() && finished.load() < files.size()) {
            std::this_thread::sleep_for(progressInterval);
            const size_t known = framesKnown.load();
            // next runs past the number of files as workers look for more, hence the cap. If 2 of
            // 10 files are opened and hold 3000 frames, the estimate is 15000, and 1500 frames
            // sent show as 10 percent.
            const size_t opened = std::max<size_t>(1, std::min(files.size(), next.load()));
            const double total = double(known) * double(files.size()) / double(opened);
            if (total > 0.0)
                progress.update(size_t(100000.0 * double(framesSent.load()) / total));
        }
    }
    for (std::thread& thread : threads)
        thread.join();

    size_t failed = 0, frames = 0;
    for (const JobOutcome& outcome : outcomes) {
        failed += outcome.exitCode != exitSuccess;
        frames += outcome.frames;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (setup.options.json) {
        std::printf("{\"files\": %zu, \"failed\": %zu, \"frames\": %zu, \"jobs\": %u, "
                    "\"wall_seconds\": %.3f}\n",
                    files.size(), failed, frames, jobs, wall);
        std::fflush(stdout);
        return failed ? exitFailure : exitSuccess;
    }
    std::printf("rendered %zu of %zu files into %s (%zu frames, %u at a time) in %.3f s%s\n",
                files.size() - failed, files.size(), setup.options.outDir.c_str(), frames, jobs,
                wall, failed ? (", " + std::to_string(failed) + " failed").c_str() : "");
    std::fflush(stdout);
    return failed ? exitFailure : exitSuccess;
}

// VST3Plugin::processBlock and the parameter paths around it, against the fixture bundles.
#include "fixture_plugin.h"
#include "hosting/output_change_drain.h"
#include "log_capture.h"
#include "plugin_test_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Parameter ids of the fixtures: 0 is the gain, 1 the meter of the Meter fixture.
constexpr ParamID kGainParamId = 0;
constexpr ParamID kMeterParamId = 1;

// Delivers what other code has posted to the main thread and returns without waiting for more.
// Tests call it at the point where queued work may run, so they can check the state before and
// after.
void runQueuedCalls() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A loaded, processing fixture whose main input carries a known signal.
class ProcessingFixture : public ::testing::Test {
  protected:
    // Returns void because the ASSERT macros used inside need that. Call it first in a test: the
    // accessors below dereference the fixture created here.
    void start(const char* name) {
        fixture = std::make_unique<FixturePlugin>(name);
        ASSERT_TRUE(fixture->stats.valid());
        ASSERT_TRUE(fixture->load());
        plugin().startProcessing();
        // The buffers belong to the plugin and are filled once. Later blocks of a test read the
        // same 0.25 again without a refill.
        float** in = plugin().mainInputChannels();
        ASSERT_NE(in, nullptr);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlockFrames; ++i)
                in[c][i] = 0.25f;
    }
    // Valid only while the fixture still owns its plugin; tests that reset or release it must not
    // call this, or handler(), afterwards.
    VST3Plugin& plugin() { return *fixture->plugin; }
    // The record is held by the fixture and not by the plugin, so the counters outlive the
    // instance.
    FixtureStats* stats() { return fixture->stats.operator->(); }
    // The component handler is the object an effect's controller reports to, so calls on it stand
    // for edits and restart requests made by the effect.
    VST3ComponentHolder& handler() { return *VST3PluginTestPeer::handler(plugin()); }

    // Empty until start() runs, which lets each test choose its own bundle.
    std::unique_ptr<FixturePlugin> fixture;
};

// The gain is twice the normalized value: the default 0.5 leaves the signal alone, and 0.25 halves
// the input of 0.25 to 0.125.
TEST_F(ProcessingFixture, ProcessesTheBlockThroughTheEffect) {
    start("Gain");
    ASSERT_TRUE(plugin().processBlock(kBlockFrames));
    float** out = plugin().mainOutputChannels();
    for (int c = 0; c < 2; ++c)
        EXPECT_FLOAT_EQ(out[c][kBlockFrames - 1], 0.25f) << "unity gain by default";
    handler().performEdit(kGainParamId, 0.25); // gain 0.5
    ASSERT_TRUE(plugin().processBlock(kBlockFrames));
    EXPECT_FLOAT_EQ(out[0][0], 0.125f);
    // Together with the first sample above, the last one shows that the new gain covers the whole
    // block and not just a part of it.
    EXPECT_FLOAT_EQ(out[1][kBlockFrames - 1], 0.125f);
}

// Counts above the block length are cut to it and negative ones become 0. The row with 0 frames
// follows the one with 1, so a recorded 0 proves that the effect was still called with an empty
// block.
TEST_F(ProcessingFixture, FrameCountIsClampedToTheBlockLength) {
    start("Gain");
    const struct {
        int32_t frames;
        int64_t samples;
    } cases[] = {{kBlockFrames, kBlockFrames},
                 {kBlockFrames + 1, kBlockFrames},
                 {100000, kBlockFrames},
                 {100, 100},
                 {1, 1},
                 {0, 0},
                 {-5, 0}};
    for (const auto& c : cases) {
        EXPECT_TRUE(plugin().processBlock(c.frames)) << c.frames;
        EXPECT_EQ(stats()->lastNumSamples, c.samples) << c.frames;
    }
}

// The position advances by the frames really processed, after clamping. The third call asks for
// two block lengths but adds one, so the fourth block starts at 3 * kBlockFrames.
TEST_F(ProcessingFixture, ProjectTimeIsWhereTheBlockStarts) {
    start("Gain");
    plugin().processBlock(kBlockFrames);
    EXPECT_EQ(stats()->lastProjectTime, 0) << "the first block starts at 0";
    plugin().processBlock(kBlockFrames);
    EXPECT_EQ(stats()->lastProjectTime, kBlockFrames);
    plugin().processBlock(2 * kBlockFrames); // clamped
    EXPECT_EQ(stats()->lastProjectTime, 2 * kBlockFrames);
    plugin().processBlock(7);
    EXPECT_EQ(stats()->lastProjectTime, 3 * kBlockFrames);
    plugin().processBlock(kBlockFrames);
    EXPECT_EQ(stats()->lastProjectTime, 3 * kBlockFrames + 7);
    // Runs blocks six to ten. The fifth started at 3 * kBlockFrames + 7, and five more full
    // lengths put the start of the tenth at 8 * kBlockFrames + 7.
    for (int block = 5; block < 10; ++block)
        plugin().processBlock(kBlockFrames);
    EXPECT_EQ(stats()->lastProjectTime, 8 * kBlockFrames + 7) << "the tenth block";
}

TEST_F(ProcessingFixture, EditsReachOnlyTheNextBlockAsOnePointAtOffsetZero) {
    // 300 parameters: the ring holds 600 entries, far more than these edits.
    start("ManyParameters");
    // The first block carries no changes, so loading and starting leave nothing queued that could
    // be mistaken for an edit below.
    plugin().processBlock(kBlockFrames);
    EXPECT_EQ(stats()->lastInputParameterCount, 0);

    handler().beginEdit(0);
    handler().performEdit(0, 0.1);
    handler().performEdit(0, 0.2);
    handler().performEdit(0, 0.3);
    handler().endEdit(0);
    // Sent without beginEdit and endEdit around it, and it must arrive all the same. With
    // parameter 0 this makes two queues.
    handler().performEdit(7, 0.9);
    plugin().processBlock(kBlockFrames);
    EXPECT_EQ(stats()->lastInputParameterCount, 2);
    EXPECT_EQ(stats()->lastGainPointCount, 1) << "three edits, one point";
    EXPECT_DOUBLE_EQ(stats()->lastGainPointValue, 0.3);
    EXPECT_NEAR(stats()->gain, 0.6, 1e-6);

    plugin().processBlock(kBlockFrames);
    EXPECT_EQ(stats()->lastInputParameterCount, 0) << "and not in the block after";
    EXPECT_EQ(stats()->lastGainPointCount, 0);
}

// The values come from the controller, not from earlier edits: nothing was edited here, yet all
// 300 parameters arrive in one block.
TEST_F(ProcessingFixture, ParameterRefreshQueuesEveryParameterForTheNextBlock) {
    start("ManyParameters");
    EXPECT_EQ(handler().restartComponent(kParamValuesChanged), kResultOk);
    runQueuedCalls(); // the refresh runs on the main thread
    plugin().processBlock(kBlockFrames);
    EXPECT_EQ(stats()->lastInputParameterCount, 300);
    EXPECT_DOUBLE_EQ(stats()->lastGainPointValue, 0.5) << "the controller's current value";
}

// The fixture writes one meter change per block, with values 0.001, 0.002 and so on. Three blocks
// fill the ring, since one of its four entries has to stay free. The changes reach the controller
// in the order written, so its last value is 0.003.
TEST_F(ProcessingFixture, OutputChangesWaitForTheMainThreadDrainAndReachTheController) {
    start("Meter"); // ring of 4 entries: 3 pending changes fit
    plugin().processBlock(kBlockFrames);
    EXPECT_TRUE(VST3PluginTestPeer::drainPending(plugin()));
    plugin().processBlock(kBlockFrames);
    plugin().processBlock(kBlockFrames);
    runQueuedCalls();
    EXPECT_EQ(stats()->setParamNormalizedCalls, 0) << "no call posted per block";

    plugin().drainOutputChanges(); // what the host's drain runs on the main thread
    EXPECT_FALSE(VST3PluginTestPeer::drainPending(plugin()));
    EXPECT_EQ(stats()->setParamNormalizedCalls, 3) << "one drain took all three";
    EXPECT_EQ(stats()->lastSetParamId, kMeterParamId);
    EXPECT_DOUBLE_EQ(stats()->lastSetParamValue, 0.003) << "the last one written wins";

    plugin().drainOutputChanges();
    EXPECT_EQ(stats()->setParamNormalizedCalls, 3) << "nothing left for a second drain";

    // The ring accepts changes again after a drain, and the total rises by one and not by the
    // three already delivered.
    plugin().processBlock(kBlockFrames);
    plugin().drainOutputChanges();
    EXPECT_EQ(stats()->setParamNormalizedCalls, 4);
    EXPECT_DOUBLE_EQ(stats()->lastSetParamValue, 0.004);
}

TEST_F(ProcessingFixture, TheMainThreadTimerDrainsWhileTheEventLoopRuns) {
    start("Meter");
    plugin().processBlock(kBlockFrames);
    // Runs the main thread's event loop until the timer has fired; a broken timer ends the
    // wait after ten seconds and fails below.
    QElapsedTimer waited;
    waited.start();
    // Waiting inside processEvents lets the timer fire without a busy loop. The time limit is
    // tested between passes.
    while (stats()->setParamNormalizedCalls == 0 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(stats()->setParamNormalizedCalls, 1);
    EXPECT_FALSE(VST3PluginTestPeer::drainPending(plugin()));
}

// One drain serves every instance: it slows to its idle pace once nothing has been pending
// for a while, comes back to the busy pace when changes appear, and goes with the last one.
TEST_F(ProcessingFixture, OneHostDrainServesEveryInstanceAndIdlesWhenNothingIsPending) {
    start("Meter");
    // A second instance of the same bundle, so both add to one set of counters and the checks
    // below use differences.
    FixturePlugin second("Meter");
    ASSERT_TRUE(second.load());
    second.plugin->startProcessing();
    runQueuedCalls(); // the registrations are queued onto the main thread
    ASSERT_EQ(OutputChangeDrain::instanceCount(), 2);
    EXPECT_EQ(OutputChangeDrain::currentIntervalMs(), OutputChangeDrain::kBusyIntervalMs);

    // Ticks by hand instead of waiting for the timer. No block has run yet, so each of these ticks
    // finds nothing pending.
    for (int i = 0; i < OutputChangeDrain::kQuietTicksBeforeIdle; ++i)
        OutputChangeDrain::tick();
    EXPECT_EQ(OutputChangeDrain::currentIntervalMs(), OutputChangeDrain::kIdleIntervalMs);

    plugin().processBlock(kBlockFrames);
    second.plugin->processBlock(kBlockFrames);
    const int64_t callsBefore = stats()->setParamNormalizedCalls; // both share the counters
    OutputChangeDrain::tick();
    EXPECT_EQ(stats()->setParamNormalizedCalls, callsBefore + 2) << "one tick, both instances";
    EXPECT_FALSE(VST3PluginTestPeer::drainPending(plugin()));
    EXPECT_FALSE(VST3PluginTestPeer::drainPending(*second.plugin));
    // The tick that finds changes also restores the busy pace. No second tick is needed.
    EXPECT_EQ(OutputChangeDrain::currentIntervalMs(), OutputChangeDrain::kBusyIntervalMs);

    // The instance leaves the drain inside its destructor: the count is right at once, with no
    // queued calls run in between.
    second.plugin.reset();
    EXPECT_EQ(OutputChangeDrain::instanceCount(), 1);
    fixture->plugin.reset();
    EXPECT_EQ(OutputChangeDrain::instanceCount(), 0);
    EXPECT_EQ(OutputChangeDrain::currentIntervalMs(), 0) << "no timer without instances";
}

TEST_F(ProcessingFixture, BlocksWithoutOutputChangesQueueNothing) {
    start("Gain");
    plugin().processBlock(kBlockFrames);
    EXPECT_FALSE(VST3PluginTestPeer::drainPending(plugin()));
}

// The pending change is dropped, not flushed to the controller. The pointer is released before
// deleteLater, as otherwise the unique_ptr would delete the same object again.
TEST_F(ProcessingFixture, DestroyingWithChangesPendingDropsThem) {
    start("Meter");
    plugin().processBlock(kBlockFrames);
    ASSERT_TRUE(VST3PluginTestPeer::drainPending(plugin()));
    // The filter's deleter: deleteLater; the instance leaves the host's drain.
    fixture->plugin.release()->deleteLater();
    // Deferred deletions have to be asked for by type here, because processEvents does not deliver
    // them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(stats()->instancesAlive, 0);
    // Anything still queued for the destroyed instance would run now and show up in the counter.
    runQueuedCalls();
    EXPECT_EQ(stats()->setParamNormalizedCalls, 0);
}

TEST_F(ProcessingFixture, LatencyRestartRunsOnTheMainThreadWithTheAudioThreadKeptOut) {
    start("LatencyChange");
    // When the latency line is written the component has been restarted; a block tried at
    // that moment must be skipped, because the audio thread is kept out until the end.
    struct Probe {
        // Pairs each log line with the result of a block tried while that line is being written,
        // which gives a look into the middle of the restart.
        VST3Plugin* plugin;
        std::vector<std::pair<std::string, VST3Plugin::BlockResult>> lines;
    } probe{&plugin(), {}};
    tavlo_log_set_handler(
        [](int, const char* message, void* param) {
            auto* p = static_cast<Probe*>(param);
            p->lines.emplace_back(message, p->plugin->runBlock(kBlockFrames));
        },
        &probe, true);
    // The fixture's controller announces a latency of round(0.25 * 1000) samples, from inside
    // our setParamNormalized call: nothing may happen before that call has returned.
    plugin().editController()->setParamNormalized(0, 0.25);
    EXPECT_EQ(stats()->lastRestartResult, kResultOk);
    EXPECT_EQ(stats()->setActiveOff, 0) << "queued, not run inside the effect's own call";
    runQueuedCalls();
    // Must come before probe goes out of scope, since the handler holds a pointer to it.
    tavlo_log_set_handler(nullptr, nullptr, false);

    EXPECT_EQ(stats()->restartRequests, 1);
    EXPECT_EQ(stats()->setActiveOff, 1);
    // One activation from the load and one from the restart. setProcessingOn reaches 2 the same
    // way, from start() and the restart.
    EXPECT_EQ(stats()->setActiveOn, 2);
    EXPECT_EQ(stats()->setProcessingOff, 1);
    EXPECT_EQ(stats()->setProcessingOn, 2);
    ASSERT_EQ(probe.lines.size(), 1u);
    EXPECT_EQ(probe.lines[0].first, "[VST3 Plugin:] Latency of the plugin is 250 samples");
    EXPECT_EQ(probe.lines[0].second, VST3Plugin::BlockResult::skipped)
        << "the audio thread stays out while the component restarts";
    EXPECT_EQ(stats()->setupProcessingCalls, 1) << "process setup is left as it is";
    EXPECT_EQ(plugin().lifecycleState(), VST3Plugin::LifecycleState::processing);
    EXPECT_TRUE(plugin().processBlock(kBlockFrames));
}

// A request from another thread is accepted and queued, and a second one joins the first while it
// waits. The thread is joined before the queue runs, so both requests are in by then.
TEST_F(ProcessingFixture, RestartsFromAnyThreadAreMergedIntoOneRunOnTheMainThread) {
    start("LatencyChange");
    std::thread other([&] {
        EXPECT_EQ(handler().restartComponent(kLatencyChanged), kResultOk);
        EXPECT_EQ(handler().restartComponent(kLatencyChanged), kResultOk);
    });
    other.join();
    EXPECT_EQ(stats()->setActiveOff, 0) << "nothing ran on the calling thread";
    runQueuedCalls();
    EXPECT_EQ(stats()->setActiveOff, 1) << "two requests before the run, one restart";
    EXPECT_EQ(stats()->setActiveOn, 2);
}

TEST_F(ProcessingFixture, RestartKeepsTheStateTheFilterLeftAndItsSuspension) {
    start("LatencyChange");
    fixture->owner.state = FilterState::idle; // the filter suspended itself for its own reasons
    // Stopped but still active, so the restart must switch the effect off and on again without
    // resuming processing.
    plugin().stopProcessing();
    EXPECT_EQ(handler().restartComponent(kLatencyChanged), kResultOk);
    runQueuedCalls();
    EXPECT_EQ(fixture->owner.state, FilterState::idle) << "a restart never ends another suspension";
    EXPECT_EQ(stats()->setProcessingOn, 1) << "a stopped effect is not started again";
    EXPECT_EQ(stats()->setActiveOn, 2) << "but still reactivated";
    EXPECT_EQ(plugin().lifecycleState(), VST3Plugin::LifecycleState::active);
    EXPECT_EQ(plugin().runBlock(kBlockFrames), VST3Plugin::BlockResult::skipped);

    plugin().deactivate();
    // Still answers kResultOk, because the request is accepted before anyone looks at the state.
    // When it runs on an inactive effect it reactivates nothing.
    EXPECT_EQ(handler().restartComponent(kLatencyChanged), kResultOk);
    runQueuedCalls();
    EXPECT_EQ(stats()->setActiveOn, 2) << "an inactive effect stays inactive";
    EXPECT_EQ(stats()->processCalls, 0);
}

// Both flags of one request are honoured. The refreshed value must survive the restart and arrive
// with the next block; this effect has a single parameter, hence the count of 1.
TEST_F(ProcessingFixture, LatencyAndParameterRefreshTogether) {
    start("LatencyChange");
    LogCapture log;
    EXPECT_EQ(handler().restartComponent(kLatencyChanged | kParamValuesChanged), kResultOk);
    runQueuedCalls();
    EXPECT_TRUE(log.contains("[VST3 Plugin:] Latency of the plugin is 0 samples"));
    EXPECT_EQ(stats()->setActiveOn, 2);
    plugin().processBlock(kBlockFrames);
    EXPECT_EQ(stats()->lastInputParameterCount, 1);
}

// Unsupported flags are answered with kNotImplemented, alone or combined, and so is an empty set.
// The unchanged counters and the block without parameter changes show that nothing was queued
// either.
TEST_F(ProcessingFixture, UnsupportedRestartsChangeNothing) {
    start("Gain");
    for (int32 flags : {0, int32(kIoChanged), int32(kReloadComponent), int32(kParamTitlesChanged),
                        int32(kIoChanged | kParamTitlesChanged)}) {
        EXPECT_EQ(handler().restartComponent(flags), kNotImplemented) << flags;
    }
    EXPECT_EQ(stats()->setActiveOff, 0);
    EXPECT_EQ(stats()->setActiveOn, 1);
    plugin().processBlock(kBlockFrames);
    EXPECT_EQ(stats()->lastInputParameterCount, 0);
}

} // namespace

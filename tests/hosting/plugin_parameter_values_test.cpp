// Edits on their way to the processor: whatever the number of edits and whatever the audio
// thread does meanwhile, the processor ends up with every parameter's last edited value.
#include "fixture_plugin.h"
#include "plugin_test_peer.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr ParamID kParamA = 0; // the fixture's gain
constexpr ParamID kParamB = 1;

// Ten edits of A (0.1 ... 1.0), then one of B, as an editor does on a fast knob movement.
void editBurst(VST3ComponentHolder& handler) {
    handler.beginEdit(kParamA);
    for (int step = 1; step <= 10; ++step)
        handler.performEdit(kParamA, step / 10.0);
    handler.endEdit(kParamA);
    handler.beginEdit(kParamB);
    handler.performEdit(kParamB, 0.25);
    handler.endEdit(kParamB);
}

TEST(ParameterValues, BurstWhileAudioRunsArrivesWithEveryLastValue) {
    FixturePlugin fixture("TwoParameters");
    ASSERT_TRUE(fixture.stats.valid());
    ASSERT_TRUE(fixture.load());
    fixture.plugin->startProcessing();
    FixtureStats* stats = fixture.stats.operator->();

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop) {
            fixture.plugin->processBlock(kBlockFrames);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    editBurst(*VST3PluginTestPeer::handler(*fixture.plugin));
    // Generous: a slow machine may take a while to run the next blocks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((stats->lastGainPointValue != 1.0 || stats->lastParam1PointValue != 0.25) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop = true;
    audio.join();
    EXPECT_DOUBLE_EQ(stats->lastGainPointValue, 1.0) << "the last edit of A";
    EXPECT_DOUBLE_EQ(stats->lastParam1PointValue, 0.25);
    EXPECT_NEAR(stats->gain, 2.0, 1e-6);
}

TEST(ParameterValues, EditsWhilePausedArriveWithTheFirstBlockAfter) {
    FixturePlugin fixture("TwoParameters");
    ASSERT_TRUE(fixture.load());
    fixture.plugin->startProcessing();
    fixture.plugin->processBlock(kBlockFrames);
    // Paused: no block runs while the user turns both knobs a long way.
    VST3ComponentHolder& handler = *VST3PluginTestPeer::handler(*fixture.plugin);
    for (int step = 0; step <= 5000; ++step) {
        handler.performEdit(kParamA, step / 5000.0);
        handler.performEdit(kParamB, 1.0 - step / 5000.0);
    }
    editBurst(handler);
    // Blocks skipped while processing is off leave the values waiting too.
    fixture.plugin->stopProcessing();
    EXPECT_EQ(fixture.plugin->runBlock(kBlockFrames), VST3Plugin::BlockResult::skipped);
    fixture.plugin->startProcessing();

    ASSERT_TRUE(fixture.plugin->processBlock(kBlockFrames));
    EXPECT_EQ(fixture.stats->lastInputParameterCount, 2) << "one queue per edited parameter";
    EXPECT_EQ(fixture.stats->lastGainPointCount, 1) << "one point: the last value";
    EXPECT_DOUBLE_EQ(fixture.stats->lastGainPointValue, 1.0);
    EXPECT_DOUBLE_EQ(fixture.stats->lastParam1PointValue, 0.25);
    ASSERT_TRUE(fixture.plugin->processBlock(kBlockFrames));
    EXPECT_EQ(fixture.stats->lastInputParameterCount, 0) << "taken once";
}

TEST(ParameterValues, EditOfAnUnlistedParameterIsRefusedAndHarmless) {
    FixturePlugin fixture("Gain"); // lists parameter 0 only
    ASSERT_TRUE(fixture.load());
    fixture.plugin->startProcessing();
    VST3PluginTestPeer::handler(*fixture.plugin)->performEdit(77, 0.5);
    ASSERT_TRUE(fixture.plugin->processBlock(kBlockFrames));
    EXPECT_EQ(fixture.stats->lastInputParameterCount, 0);
}

} // namespace

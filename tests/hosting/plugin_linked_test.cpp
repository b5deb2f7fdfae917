// Linked mono instances: an edit from the leading instance's controller (its editor) reaches
// every instance's processor, the processing switches and the teardown reach them all.
#include "fixture_plugin.h"
#include "hosting/vst3_linked_instances.h"
#include "log_capture.h"
#include "plugin_test_peer.h"

#include <QCoreApplication>

namespace {

void runQueuedCalls() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

std::unique_ptr<VST3Plugin> loadLinked(Vst3AudioData& owner, const char* name, int channels) {
    return loadLinkedMonoInstances(&owner, fixtureClassId(name), fixtureBundle(name), 48000,
                                   kBlockFrames, channels);
}

// Runs one block of constant input through every instance; returns each instance's first
// output sample.
std::vector<float> processOnce(VST3Plugin& lead, float input) {
    std::vector<float> firstSamples;
    for (int32_t i = 0; i < lead.instanceCount(); ++i) {
        VST3Plugin& instance = lead.instance(i);
        std::fill(instance.mainInputChannels()[0], instance.mainInputChannels()[0] + kBlockFrames,
                  input);
        EXPECT_TRUE(instance.processBlock(kBlockFrames));
        firstSamples.push_back(instance.mainOutputChannels()[0][0]);
    }
    return firstSamples;
}

TEST(LinkedInstances, StereoHostRefusedThenMonoInstancesLinked) {
    FixturePlugin single("MonoOnly");
    LogCapture log;
    EXPECT_FALSE(single.load(TAVLO_SPEAKERS_STEREO));
    EXPECT_TRUE(single.plugin->refusedHostLayout());
    FixturePlugin gain("Gain");
    EXPECT_FALSE(gain.load(TAVLO_SPEAKERS_UNKNOWN));
    EXPECT_TRUE(gain.plugin->refusedHostLayout());

    Vst3AudioData owner;
    std::unique_ptr<VST3Plugin> lead = loadLinked(owner, "MonoOnly", 2);
    ASSERT_TRUE(lead);
    EXPECT_EQ(lead->instanceCount(), 2);
    EXPECT_TRUE(log.contains("[VST3 Plugin:] MonoOnly runs as 2 linked mono instances"));
    EXPECT_EQ(lead->mainInputBufferChannels(), 1);
    EXPECT_EQ(lead->instance(1).mainOutputBufferChannels(), 1);
}

TEST(LinkedInstances, EffectThatRefusesMonoGivesNothingAndLeavesNoInstance) {
    FixturePlugin probe("RefuseAndKeep"); // keeps the bundle image and its record open
    Vst3AudioData owner;
    EXPECT_FALSE(loadLinked(owner, "RefuseAndKeep", 2));
    EXPECT_EQ(probe.stats->instancesAlive, 0);
}

TEST(LinkedInstances, EditorEditReachesEveryProcessor) {
    FixturePlugin probe("MonoOnly");
    Vst3AudioData owner;
    std::unique_ptr<VST3Plugin> lead = loadLinked(owner, "MonoOnly", 3);
    ASSERT_TRUE(lead);
    lead->startProcessing();
    EXPECT_EQ(probe.stats->setProcessingOn, 3);
    EXPECT_EQ(processOnce(*lead, 0.5f), std::vector<float>(3, 0.5f));

    // What the editor does: the leading controller's component handler gets the edit.
    VST3PluginTestPeer::handler(*lead)->performEdit(0, 0.25); // gain 0.5
    EXPECT_EQ(processOnce(*lead, 0.5f), std::vector<float>(3, 0.25f));
    EXPECT_EQ(processOnce(*lead, 0.5f), std::vector<float>(3, 0.25f)) << "and it stays";

    // A refresh of every parameter (restartComponent) reaches them all as well.
    lead->editController()->setParamNormalized(0, 1.0); // gain 2
    VST3PluginTestPeer::handler(*lead)->restartComponent(Steinberg::Vst::kParamValuesChanged);
    runQueuedCalls(); // the refresh runs on the main thread
    EXPECT_EQ(processOnce(*lead, 0.5f), std::vector<float>(3, 1.0f));

    lead->stopProcessing();
    lead->deactivate();
    EXPECT_EQ(probe.stats->setProcessingOff, 3);
    lead.reset();
    EXPECT_EQ(probe.stats->componentTerminates, 3);
    EXPECT_EQ(probe.stats->instancesAlive, 0) << "the linked instances go with the first";
}

TEST(LinkedInstances, LatencyRestartRestartsEveryInstance) {
    FixturePlugin probe("MonoOnly");
    Vst3AudioData owner;
    std::unique_ptr<VST3Plugin> lead = loadLinked(owner, "MonoOnly", 2);
    ASSERT_TRUE(lead);
    lead->startProcessing();
    const int64_t activations = probe.stats->setActiveOn;
    LogCapture log;
    EXPECT_EQ(VST3PluginTestPeer::handler(*lead)->restartComponent(Steinberg::Vst::kLatencyChanged),
              Steinberg::kResultOk);
    runQueuedCalls(); // the restart runs on the main thread
    EXPECT_EQ(probe.stats->setActiveOn - activations, 2);
    EXPECT_EQ(log.countContaining("Latency of the plugin is"), 1);

    // The same request from the second instance's controller restarts the whole set too.
    EXPECT_EQ(VST3PluginTestPeer::handler(lead->instance(1))
                  ->restartComponent(Steinberg::Vst::kLatencyChanged),
              Steinberg::kResultOk);
    runQueuedCalls();
    EXPECT_EQ(probe.stats->setActiveOn - activations, 4);
    EXPECT_EQ(log.countContaining("Latency of the plugin is"), 2);
}

} // namespace

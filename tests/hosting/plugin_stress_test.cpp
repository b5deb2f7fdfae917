// The three threads around one hosted effect at once: an editing thread calling performEdit,
// the audio thread calling processBlock, the main thread running the drains and, at the
// end, the deferred destruction. Run under ThreadSanitizer (label "tsan").
#include "fixture_plugin.h"
#include "plugin_test_peer.h"

#include "hosting/audio_gate.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

TEST(PluginStress, EditsBlocksDrainsAndDeferredDestruction) {
    // Meter: every block reports output parameter 1 = block number / 1000, so the values the
    // controller receives must grow; its rings hold 4 entries, so bursts do overflow.
    FixturePlugin fixture("Meter");
    ASSERT_TRUE(fixture.stats.valid());
    ASSERT_TRUE(fixture.load());
    FixtureStats* stats = fixture.stats.operator->();
    VST3Plugin* plugin = fixture.plugin.release(); // destroyed through deleteLater below
    plugin->startProcessing();
    VST3ComponentHolder* handler = VST3PluginTestPeer::handler(*plugin);

    constexpr int kEdits = 3000;
    constexpr int kBlocks = 900; // the meter's values wrap after 999 blocks
    std::atomic<bool> editsDone{false};
    std::atomic<bool> audioDone{false};

    std::thread editor([&] {
        for (int k = 1; k <= kEdits; ++k) {
            handler->performEdit(0, double(k) / kEdits);
            if (k % 4 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        editsDone = true;
    });

    // The audio thread checks what the processor received: edit values only ever grow, and the
    // newest edit arrives once the editor has stopped.
    bool editsInOrder = true;
    double lastEdit = 0;
    std::thread audio([&] {
        for (int block = 1; block <= kBlocks; ++block) {
            const bool editorFinished = editsDone;
            plugin->processBlock(kBlockFrames);
            if (stats->lastGainPointCount > 0) {
                const double value = stats->lastGainPointValue;
                editsInOrder = editsInOrder && value > lastEdit;
                lastEdit = value;
            }
            // Keep the last block for after the editor is done, so its newest edit is seen.
            if (block == kBlocks - 1 && !editorFinished)
                while (!editsDone)
                    std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        audioDone = true;
    });

    // The main thread runs the drains while both work.
    bool meterInOrder = true;
    double lastMeter = 0;
    auto checkMeter = [&] {
        QCoreApplication::processEvents();
        const double value = stats->lastSetParamValue;
        meterInOrder = meterInOrder && value >= lastMeter;
        lastMeter = value;
    };
    while (!audioDone)
        checkMeter();
    editor.join();
    audio.join();
    while (VST3PluginTestPeer::drainPending(*plugin))
        checkMeter();
    checkMeter();

    EXPECT_TRUE(editsInOrder);
    EXPECT_DOUBLE_EQ(lastEdit, 1.0) << "the newest edit reached the processor";
    EXPECT_TRUE(meterInOrder);
    EXPECT_DOUBLE_EQ(stats->lastSetParamValue, kBlocks / 1000.0)
        << "the newest output change reached the controller";
    EXPECT_LE(stats->setParamNormalizedCalls, kBlocks);

    // One more block leaves changes pending; the instance goes before a drain runs.
    plugin->processBlock(kBlockFrames);
    ASSERT_TRUE(VST3PluginTestPeer::drainPending(*plugin));
    const int64_t delivered = stats->setParamNormalizedCalls;
    plugin->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(stats->instancesAlive, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(stats->setParamNormalizedCalls, delivered) << "the late drain did nothing";
}

TEST(PluginStress, LatencyRestartsAndStopsNeverOverlapABlock) {
    // The audio thread runs blocks without pause; the effect asks for latency restarts from
    // another thread and from the main thread (its controller), the main thread runs them, and
    // the settings side stops and restarts processing meanwhile. The fixture counts every
    // call that breaks the VST3 call order.
    FixturePlugin fixture("LatencyChange");
    ASSERT_TRUE(fixture.stats.valid());
    ASSERT_TRUE(fixture.load());
    FixtureStats* stats = fixture.stats.operator->();
    VST3Plugin* plugin = fixture.plugin.get();
    plugin->startProcessing();
    VST3ComponentHolder* handler = VST3PluginTestPeer::handler(*plugin);

    constexpr int kRounds = 300;
    std::atomic<bool> done{false};
    std::atomic<int> processed{0};
    std::thread audio([&] {
        while (!done)
            if (plugin->runBlock(kBlockFrames) == VST3Plugin::BlockResult::processed)
                ++processed;
    });
    while (processed == 0) // audio runs before the first restart
        std::this_thread::yield();
    std::thread requester([&] {
        for (int i = 0; i < kRounds; ++i) {
            handler->restartComponent(kLatencyChanged);
            std::this_thread::yield();
        }
    });
    std::thread settings([&] {
        for (int i = 0; i < kRounds / 10; ++i) {
            plugin->stopProcessing();
            plugin->startProcessing();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        plugin->editController()->setParamNormalized(0, double(i % 100) / 100);
        QCoreApplication::processEvents();
    }
    requester.join();
    settings.join();
    QCoreApplication::processEvents();
    // Processing goes on after the last restart (a gate left closed would hang here).
    const int processedBefore = processed;
    while (processed == processedBefore)
        std::this_thread::yield();
    done = true;
    audio.join();

    EXPECT_EQ(stats->lifecycleCallsDuringProcess, 0);
    EXPECT_EQ(stats->processOutsideProcessing, 0);
    EXPECT_EQ(stats->processWhileInactive, 0);
    EXPECT_GT(stats->setActiveOff, 0) << "restarts ran";
    EXPECT_EQ(stats->setActiveOn, stats->setActiveOff + 1) << "every restart reactivated";
    EXPECT_EQ(plugin->lifecycleState(), VST3Plugin::LifecycleState::processing);
}

TEST(AudioGateStress, NoBlockIsInsideWhileTheDoorIsClosed) {
    // The audio thread marks a shared cell while it is inside; the closing side checks it
    // between close() and the next open(). Both barrier kinds.
    for (bool kernelBarrier : {true, false}) {
        SCOPED_TRACE(kernelBarrier ? "kernel barrier" : "read-modify-write barrier");
        AudioGate gate(kernelBarrier);
        std::atomic<bool> done{false};
        std::atomic<bool> blockInside{false};
        std::atomic<int> entered{0};
        int insideWhileClosed = 0;
        gate.openDoor();
        std::thread audio([&] {
            while (!done) {
                if (!gate.tryEnter())
                    continue;
                blockInside = true;
                ++entered;
                blockInside = false;
                gate.leave();
            }
        });
        for (int round = 0; round < 300; ++round) {
            // A block got in since the door last opened, so closing meets a running audio side.
            for (const int before = entered; entered == before;)
                std::this_thread::yield();
            gate.close();
            insideWhileClosed += blockInside ? 1 : 0;
            std::this_thread::yield();
            insideWhileClosed += blockInside ? 1 : 0;
            gate.openDoor();
        }
        done = true;
        audio.join();
        EXPECT_EQ(insideWhileClosed, 0);
    }
}

} // namespace

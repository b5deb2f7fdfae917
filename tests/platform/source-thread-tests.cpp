// What modules rely on while a source's audio thread runs: a capture callback or filter that
// has been removed is not running and never runs again once the removal has returned. The
// probes are freed right after the removal, so a late call is also a use after free that the
// sanitizer builds report.
#include <tavlo/source.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test-source-types.h"

namespace {

// An input source whose audio thread keeps delivering one-frame packets.
class RunningSource {
  public:
    explicit RunningSource(const char* name)
        : source_(tavlo_source_create("test_input", name, nullptr)) {
        audioThread_ = std::thread([this] {
            while (!stop_.load()) {
                float sample = 0;
                tavlo_audio_data audio{};
                audio.data[0] = reinterpret_cast<uint8_t*>(&sample);
                audio.frames = 1;
                tavlo_source_output_audio(source_, &audio);
                packets_.fetch_add(1);
            }
        });
    }
    ~RunningSource() {
        stop_.store(true);
        audioThread_.join();
        tavlo_source_release(source_);
    }
    tavlo_source_t* source() const { return source_; }
    // Returns once the audio thread has delivered a few more packets.
    void waitPackets(long count) const {
        long until = packets_.load() + count;
        while (packets_.load() < until)
            std::this_thread::yield();
    }

  private:
    tavlo_source_t* source_;
    std::atomic<bool> stop_{false};
    std::atomic<long> packets_{0};
    std::thread audioThread_;
};

struct CaptureProbe {
    int calls = 0;        // written by the audio thread only while registered
    bool removed = false; // written by the remover after the removal returned
    int lateCalls = 0;
    std::atomic<bool> called{false};
    const char* lookupName = nullptr;
};

void probeCapture(void* param, tavlo_source_t*, const tavlo_audio_data*, bool) {
    auto* probe = static_cast<CaptureProbe*>(param);
    if (probe->removed)
        ++probe->lateCalls;
    ++probe->calls;
    // Calling back into the library from the audio thread while another thread removes us.
    if (tavlo_source_t* other = tavlo_get_source_by_name(probe->lookupName))
        tavlo_source_release(other);
    probe->called.store(true);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

class Threads : public testing::Test {
  protected:
    static void SetUpTestSuite() { registerTestSourceTypes(); }
};

TEST_F(Threads, RemovedCaptureCallbackNeverRunsAgain) {
    RunningSource captured("Captured"), other("Other");
    for (int round = 0; round < 100; ++round) {
        auto* probe = new CaptureProbe;
        auto* otherProbe = new CaptureProbe;
        probe->lookupName = "Other";
        otherProbe->lookupName = "Captured"; // the two audio threads look each other up
        tavlo_source_add_audio_capture_callback(captured.source(), probeCapture, probe);
        tavlo_source_add_audio_capture_callback(other.source(), probeCapture, otherProbe);
        while (!probe->called.load() || !otherProbe->called.load())
            std::this_thread::yield();

        tavlo_source_remove_audio_capture_callback(captured.source(), probeCapture, probe);
        probe->removed = true;
        tavlo_source_remove_audio_capture_callback(other.source(), probeCapture, otherProbe);
        otherProbe->removed = true;
        captured.waitPackets(2);
        EXPECT_EQ(probe->lateCalls, 0);
        EXPECT_EQ(otherProbe->lateCalls, 0);
        delete probe;
        delete otherProbe;
    }
}

TEST_F(Threads, RemovedFilterIsNotInsideFilterAudio) {
    RunningSource running("Filtered");
    std::atomic<int> inside{0};
    for (int round = 0; round < 100; ++round) {
        tavlo_source_t* filter = createTestFilter("probe", 1);
        std::atomic<bool> ran{false};
        testFilterData(filter)->whileFiltering = [&inside, &ran] {
            inside.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            ran.store(true);
            inside.fetch_sub(1);
        };
        tavlo_source_filter_add(running.source(), filter);
        while (!ran.load())
            std::this_thread::yield();

        tavlo_source_filter_remove(running.source(), filter);
        EXPECT_EQ(inside.load(), 0);
        tavlo_source_release(filter); // the last reference: destroy frees the filter's data
        running.waitPackets(2);
    }
}

// Two threads adding and removing callbacks of one source at once, while its audio runs: the
// audio thread must see the callbacks in the order the changes were made, so that a callback
// whose removal has returned never comes back (a newer view replaced by an older one).
TEST_F(Threads, ChangesFromTwoThreadsAtOnceNeverBringARemovedCallbackBack) {
    RunningSource running("Shared");
    constexpr int kRounds = 300;
    std::vector<std::unique_ptr<CaptureProbe>> probes;
    for (int i = 0; i < 2 * kRounds; ++i)
        probes.push_back(std::make_unique<CaptureProbe>());
    auto changer = [&](int first) {
        for (int round = 0; round < kRounds; ++round) {
            CaptureProbe* probe = probes[size_t(first + round)].get();
            tavlo_source_add_audio_capture_callback(running.source(), probeCapture, probe);
            tavlo_source_remove_audio_capture_callback(running.source(), probeCapture, probe);
            probe->removed = true;
        }
    };
    std::thread one(changer, 0), other(changer, kRounds);
    one.join();
    other.join();
    running.waitPackets(20);
    int lateCalls = 0;
    for (const auto& probe : probes)
        lateCalls += probe->lateCalls;
    EXPECT_EQ(lateCalls, 0);
}

// Capture callbacks of one source that change that source's callbacks while they run.
struct SelfEditingCaptures {
    int editorCalls = 0, victimCalls = 0, addedCalls = 0;
};

void capturedAfterwards(void* param, tavlo_source_t*, const tavlo_audio_data*, bool) {
    ++static_cast<SelfEditingCaptures*>(param)->addedCalls;
}

void removedByTheEditor(void* param, tavlo_source_t*, const tavlo_audio_data*, bool) {
    ++static_cast<SelfEditingCaptures*>(param)->victimCalls;
}

// Removes itself and the callback after it, and adds another.
void editsTheCallbacks(void* param, tavlo_source_t* source, const tavlo_audio_data*, bool) {
    ++static_cast<SelfEditingCaptures*>(param)->editorCalls;
    tavlo_source_remove_audio_capture_callback(source, removedByTheEditor, param);
    tavlo_source_remove_audio_capture_callback(source, editsTheCallbacks, param);
    tavlo_source_add_audio_capture_callback(source, capturedAfterwards, param);
}

// A filter and capture callbacks that change their own source's chain while the packet runs
// through it (on the audio thread itself, which cannot wait for its own packet): the rest of
// the packet sees a removal at once, a filter removed and released there never runs (its data
// is gone), an addition runs from the next packet, and nothing waits for ever.
TEST_F(Threads, ChangesMadeInsideThePacketApplyToTheRestOfIt) {
    tavlo_source_t* source = tavlo_source_create("test_input", "Self-editing", nullptr);
    tavlo_source_t* first = createTestFilter("first", 1);
    tavlo_source_t* second = createTestFilter("second", 10);
    tavlo_source_filter_add(source, first);
    tavlo_source_filter_add(source, second);
    tavlo_source_release(first); // the chain holds them
    tavlo_source_release(second);
    bool secondRemoved = false;
    testFilterData(first)->whileFiltering = [source, second, &secondRemoved] {
        if (!secondRemoved)
            tavlo_source_filter_remove(source, second); // the chain's reference: destroyed now
        secondRemoved = true;
    };
    SelfEditingCaptures captures;
    tavlo_source_add_audio_capture_callback(source, editsTheCallbacks, &captures);
    tavlo_source_add_audio_capture_callback(source, removedByTheEditor, &captures);

    std::thread audioThread([&] {
        for (int packet = 0; packet < 2; ++packet) {
            float sample = 0;
            tavlo_audio_data audio{};
            audio.data[0] = reinterpret_cast<uint8_t*>(&sample);
            audio.frames = 1;
            ASSERT_NE(tavlo_source_output_audio(source, &audio), nullptr);
            EXPECT_EQ(sample, 1.0f) << "packet " << packet << ": only the first filter ran";
            EXPECT_EQ(captures.editorCalls, 1);
            EXPECT_EQ(captures.victimCalls, 0);
            EXPECT_EQ(captures.addedCalls, packet);
        }
    });
    audioThread.join();
    EXPECT_EQ(tavlo_source_filter_count(source), 1u);
    tavlo_source_release(source);
}

} // namespace

namespace {

TEST(SourceNames, RenamingWhileOtherThreadsReadAndLookUpTheNameKeepsEveryTextValid) {
    registerTestSourceTypes();
    tavlo_source_t* source = tavlo_source_create("test_input", "Name 0", nullptr);
    std::atomic<bool> stop{false};
    std::atomic<long> found{0};
    // A reader keeps a name it read while renames go on: the text must stay readable.
    std::thread reader([&] {
        while (!stop.load()) {
            const char* name = tavlo_source_get_name(source);
            EXPECT_EQ(std::string(name).rfind("Name ", 0), 0u);
            if (tavlo_source_t* byName = tavlo_get_source_by_name(name)) {
                found.fetch_add(1);
                tavlo_source_release(byName);
            }
        }
    });
    for (int i = 1; i <= 2000; ++i)
        tavlo_source_set_name(source, ("Name " + std::to_string(i)).c_str());
    stop.store(true);
    reader.join();
    EXPECT_STREQ(tavlo_source_get_name(source), "Name 2000");
    tavlo_source_t* byName = tavlo_get_source_by_name("Name 2000");
    EXPECT_EQ(byName, source);
    tavlo_source_release(byName);
    EXPECT_EQ(tavlo_get_source_by_name("Name 0"), nullptr);
    tavlo_source_release(source);
}

} // namespace

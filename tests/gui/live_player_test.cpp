// The live player's audio thread against a main thread that edits the track list, reads the
// meters, seeks and reclaims: no period comes out silent because the main thread was busy,
// the mix stays what the tracks hold, and every source reference comes back. Runs in the
// ThreadSanitizer build too, which checks the hand-over of the list without a lock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <tavlo/source.h>

#include "app_thread.h"
#include "gui/live_player.h"
#include "test_sources.h"

namespace {
constexpr uint32_t rate = 48000;
constexpr uint32_t channels = 2;
constexpr uint32_t periodFrames = 480;
constexpr float steadyLevel = 0.25f;  // the track that stays in the list
constexpr float editedLevel = 0.125f; // the tracks that come and go

// A filter that halves its audio in place, as effects change audio where it is.
void* createHalver(tavlo_data_t*, tavlo_source_t*) {
    return reinterpret_cast<void*>(1);
}
void destroyHalver(void*) {}
tavlo_audio_data* halve(void*, tavlo_audio_data* audio) {
    for (size_t c = 0; c < channels; ++c) {
        auto* samples = reinterpret_cast<float*>(audio->data[c]);
        for (uint32_t f = 0; f < audio->frames; ++f)
            samples[f] *= 0.5f;
    }
    return audio;
}

void registerHalver() {
    static bool done = false;
    if (done)
        return;
    tavlo_source_info info{};
    info.id = "test_halver";
    info.type = TAVLO_SOURCE_TYPE_FILTER;
    info.output_flags = TAVLO_SOURCE_AUDIO;
    info.create = createHalver;
    info.destroy = destroyHalver;
    info.filter_audio = halve;
    tavlo_register_source(&info);
    done = true;
}

std::shared_ptr<const PlanarAudio> constantAudio(float level, size_t frames) {
    auto audio = std::make_shared<PlanarAudio>();
    audio->sampleRate = rate;
    audio->channels.assign(channels, std::vector<float>(frames, level));
    return audio;
}

// A source with a halver in its chain; the test holds one reference to each.
struct ChainedSource {
    tavlo_source_t* source = nullptr;
    tavlo_source_t* filter = nullptr;
    ChainedSource() {
        source = tavlo_source_create("test_input", "input", nullptr);
        filter = tavlo_source_create("test_halver", "halver", nullptr);
        tavlo_source_filter_add(source, filter);
    }
    ~ChainedSource() {
        tavlo_source_filter_remove(source, filter);
        tavlo_source_release(filter);
        tavlo_source_release(source);
    }
    ChainedSource(const ChainedSource&) = delete;
    ChainedSource& operator=(const ChainedSource&) = delete;
};

class LivePlayerThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        setCurrentAppThread(AppThread::Main);
        registerTestInputTypes();
        registerHalver();
    }
};

TEST_F(LivePlayerThreads, EditsAndMeterReadsNeverSilenceAPeriodAndEveryReferenceComesBack) {
    std::atomic<int> released{0};
    LivePlayer player(rate, channels, [&](tavlo_source_t* source) {
        released.fetch_add(1);
        tavlo_source_release(source);
    });
    ChainedSource steady;
    player.addTrack(steady.source, constantAudio(steadyLevel, 4800));
    std::vector<std::unique_ptr<ChainedSource>> edited;
    for (int i = 0; i < 3; ++i)
        edited.push_back(std::make_unique<ChainedSource>());
    player.setLoop(true);
    player.play();

    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> periods{0};
    std::atomic<uint64_t> quietPeriods{0}; // a sample below what the steady track gives
    std::atomic<uint64_t> loudPeriods{0};  // a sample above what all tracks give together
    std::thread audio([&] {
        setCurrentAppThread(AppThread::Audio);
        std::vector<float> out(size_t(periodFrames) * channels);
        const float least = steadyLevel * 0.5f;
        const float most = (steadyLevel + 3 * editedLevel) * 0.5f;
        while (!stopping.load()) {
            player.render(out.data(), periodFrames);
            bool quiet = false, loud = false;
            for (float sample : out) {
                quiet = quiet || sample < least - 1e-6f;
                loud = loud || sample > most + 1e-6f;
            }
            quietPeriods.fetch_add(quiet ? 1 : 0);
            loudPeriods.fetch_add(loud ? 1 : 0);
            periods.fetch_add(1);
        }
    });

    int added = 1;
    for (int round = 0; round < 300; ++round) {
        ChainedSource& source = *edited[size_t(round) % edited.size()];
        player.addTrack(source.source, constantAudio(editedLevel, 2400 + size_t(round)));
        ++added;
        EXPECT_GE(player.takePeak(steady.source), 0.0f);
        player.takePeak(source.source);
        player.chainNanoseconds(steady.source);
        if (round % 7 == 0)
            player.seek(size_t(round % 10) * periodFrames); // periods end on the loop point
        std::this_thread::yield();
        player.removeTrack(source.source);
        player.reclaim();
    }
    // Let the audio thread run a few more periods so that every retired list can go.
    const uint64_t seen = periods.load();
    while (periods.load() < seen + 5)
        std::this_thread::yield();
    EXPECT_EQ(player.reclaim(), 0u);
    EXPECT_EQ(released.load(), added - 1); // every removed track's reference, none other
    stopping.store(true);
    audio.join();

    EXPECT_GT(periods.load(), 0u);
    EXPECT_EQ(quietPeriods.load(), 0u) << "periods played without the steady track";
    EXPECT_EQ(loudPeriods.load(), 0u);
    EXPECT_EQ(player.state(), TransportState::Playing);
    EXPECT_GT(player.chainNanoseconds(steady.source), 0u);
    player.removeTrack(steady.source);
    EXPECT_EQ(player.reclaim(), 0u); // no audio thread: freed at once
    EXPECT_EQ(released.load(), added);
}

TEST_F(LivePlayerThreads, TheDestructorDropsTheReferencesOfTracksStillListed) {
    ChainedSource source;
    const long before = tavlo_source_refcount(source.source);
    {
        LivePlayer player(rate, channels);
        player.addTrack(source.source, constantAudio(steadyLevel, 480));
        EXPECT_EQ(tavlo_source_refcount(source.source), before + 1);
        std::vector<float> out(size_t(periodFrames) * channels);
        player.play();
        player.render(out.data(), periodFrames);
        EXPECT_FLOAT_EQ(out[0], steadyLevel * 0.5f);
        EXPECT_FLOAT_EQ(player.takePeak(source.source), steadyLevel * 0.5f);
        EXPECT_FLOAT_EQ(player.takePeak(source.source), 0.0f); // taken
    }
    EXPECT_EQ(tavlo_source_refcount(source.source), before);
}
} // namespace

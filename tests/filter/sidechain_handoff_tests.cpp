// The side-chain queue and the audio side's view of the effect, on their own: what the consumer
// gets in order, within the backlog and padded with silence, and that neither the queue nor a
// view being republished ever gives the audio thread torn audio or a freed object (run under
// the sanitizers, label "tsan").
#include "filter/audio_side_view.h"
#include "filter/sidechain_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Pushes `frames` frames whose samples count on from `next` (channel c adds c * 0.5).
void pushCounting(SidechainQueue& queue, float& next, size_t frames) {
    std::vector<float> planes[2];
    for (int c = 0; c < 2; ++c)
        for (size_t f = 0; f < frames; ++f)
            planes[c].push_back(next + float(f) + 0.5f * float(c));
    next += float(frames);
    const uint8_t* pointers[2] = {reinterpret_cast<const uint8_t*>(planes[0].data()),
                                  reinterpret_cast<const uint8_t*>(planes[1].data())};
    queue.push(pointers, frames);
}

struct Popped {
    std::vector<float> left, right;
    size_t fromQueue = 0;
};

Popped pop(SidechainQueue& queue, size_t frames) {
    Popped out;
    out.left.assign(frames, -1.0f);
    out.right.assign(frames, -1.0f);
    float* planes[2] = {out.left.data(), out.right.data()};
    out.fromQueue = queue.pop(planes, frames);
    return out;
}

TEST(SidechainQueue, GivesTheOldestFramesWithinTheBacklogThenSilence) {
    SidechainQueue queue;
    queue.reserve(2, 100);
    float next = 1.0f;

    pushCounting(queue, next, 30);
    Popped first = pop(queue, 40);
    EXPECT_EQ(first.fromQueue, 30u);
    EXPECT_EQ(first.left[0], 1.0f);
    EXPECT_EQ(first.right[29], 30.5f);
    EXPECT_EQ(first.left[30], 0.0f) << "a short queue is completed with silence";
    EXPECT_EQ(first.left[39], 0.0f);

    // What came meanwhile starts the next block: no silence stays behind in the queue.
    pushCounting(queue, next, 10);
    EXPECT_EQ(pop(queue, 10).left[0], 31.0f);

    // Far ahead of the consumer: only the newest backlog is played.
    for (int packet = 0; packet < 50; ++packet)
        pushCounting(queue, next, 7);
    Popped late = pop(queue, 100);
    EXPECT_EQ(late.fromQueue, 100u);
    EXPECT_EQ(late.left[99], next - 1.0f);
    EXPECT_EQ(late.left[0], next - 100.0f);

    // A packet longer than the backlog keeps its newest frames.
    pushCounting(queue, next, 1000);
    Popped longPacket = pop(queue, 100);
    EXPECT_EQ(longPacket.left[0], next - 100.0f);
    EXPECT_EQ(longPacket.left[99], next - 1.0f);

    // A jump in time drops what was queued before it.
    pushCounting(queue, next, 20);
    queue.dropQueued();
    pushCounting(queue, next, 5);
    Popped afterJump = pop(queue, 10);
    EXPECT_EQ(afterJump.fromQueue, 5u);
    EXPECT_EQ(afterJump.left[0], next - 5.0f);

    // A null plane is silence.
    std::vector<float> ones(4, 1.0f);
    const uint8_t* planes[2] = {reinterpret_cast<const uint8_t*>(ones.data()), nullptr};
    queue.push(planes, ones.size());
    Popped mixed = pop(queue, 4);
    EXPECT_EQ(mixed.left, std::vector<float>(4, 1.0f));
    EXPECT_EQ(mixed.right, std::vector<float>(4, 0.0f));
}

// Producer and consumer on their own threads, as the side-chain source's audio thread and the
// filter's: the frames the consumer gets only ever count upwards, both channels of a frame
// agree, and no older frame comes after a newer one (what a frame written over while it was
// copied would give). Frames are skipped where the consumer fell more than a backlog behind,
// and a packet is dropped should the consumer stall in a copy for three backlogs.
TEST(SidechainQueue, ProducerAndConsumerThreadsNeverTearAFrame) {
    SidechainQueue queue;
    queue.reserve(2, 3840);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        float next = 1.0f;
        for (int packet = 0; packet < 20000; ++packet) {
            pushCounting(queue, next, 1 + size_t(packet % 700));
            if (packet % 8 == 0)
                std::this_thread::yield();
        }
        done = true;
    });
    float last = 0.0f;
    bool inOrder = true, channelsAgree = true;
    size_t taken = 0;
    while (!done) {
        Popped block = pop(queue, 480);
        for (size_t f = 0; f < block.fromQueue; ++f) {
            inOrder = inOrder && block.left[f] > last;
            channelsAgree = channelsAgree && block.right[f] == block.left[f] + 0.5f;
            last = block.left[f];
        }
        taken += block.fromQueue;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(channelsAgree);
    EXPECT_GT(taken, 0u);
}

// The audio thread converts with whatever converter the view gives while another thread keeps
// replacing it and destroying the one before: a use after the destruction would show under the
// sanitizers.
TEST(AudioSideView, APublishedConverterOutlivesEveryUseOfIt) {
    AudioSideView view;
    const tavlo_resample_info stereo{48000, TAVLO_AUDIO_FORMAT_FLOAT_PLANAR, TAVLO_SPEAKERS_STEREO};
    const tavlo_resample_info mono{48000, TAVLO_AUDIO_FORMAT_FLOAT_PLANAR, TAVLO_SPEAKERS_MONO};
    std::atomic<bool> done{false};
    std::atomic<int> converted{0};
    std::thread audio([&] {
        std::vector<float> left(480, 0.5f), right(480, 0.5f);
        const uint8_t* in[TAVLO_MAX_AUDIO_PLANES] = {
            reinterpret_cast<const uint8_t*>(left.data()),
            reinterpret_cast<const uint8_t*>(right.data())};
        while (!done) {
            const AudioSideView::Use use(view);
            if (tavlo_resampler_t* resampler = use.resampler()) {
                uint8_t* out[TAVLO_MAX_AUDIO_PLANES] = {};
                uint32_t frames = 0;
                uint64_t offset = 0;
                if (tavlo_resampler_resample(resampler, out, &frames, &offset, in, 480))
                    ++converted;
            }
        }
    });
    tavlo_resampler_t* current = nullptr;
    for (int round = 0; round < 300; ++round) {
        tavlo_resampler_t* next = tavlo_resampler_create(&mono, &stereo);
        ASSERT_NE(next, nullptr);
        view.publishResampler(next);
        tavlo_resampler_destroy(current); // no use of it can be under way any more
        current = next;
        while (converted.load() < round)
            std::this_thread::yield();
    }
    view.publishResampler(nullptr);
    tavlo_resampler_destroy(current);
    done = true;
    audio.join();
    EXPECT_GE(converted.load(), 299);
}

} // namespace

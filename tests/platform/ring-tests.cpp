// The growable ring buffer: contents keep their order when it grows while wrapped around.
#include <tavlo/ring.h>

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Pushes, pops and peeks bytes in a ring buffer and compares the result with plain expected bytes.
// The parameterized test replays each change on a vector, wraps the ring and then makes it grow;
// the other two pin down when capacity changes and how a push of zeros wraps. Each ring is
// initialised before use and freed at the end.
struct RingGrowthCase {
    const char* name;
    size_t popBeforeWrap; // how far the start has moved when the ring wraps
    size_t wrapPush;      // bytes pushed to wrap around
    size_t growPush;      // bytes pushed while wrapped (forces growth)
};

class RingGrowth : public testing::TestWithParam<RingGrowthCase> {};

TEST_P(RingGrowth, KeepsOrderAcrossWrapAround) {
    const RingGrowthCase& c = GetParam();
    tavlo_ring ring;
    tavlo_ring_init(&ring);
    tavlo_ring_reserve(&ring, 16);

    std::vector<uint8_t> expected;
    // Runs on across pushes. The largest case pushes 124 bytes in all, so no value repeats and a
    // misplaced byte shows.
    uint8_t next = 0;
    auto push = [&](size_t count) {
        std::vector<uint8_t> bytes(count);
        for (auto& b : bytes)
            b = next++;
        tavlo_ring_push_back(&ring, bytes.data(), bytes.size());
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    };

    push(12);
    std::vector<uint8_t> popped(c.popBeforeWrap);
    tavlo_ring_pop_front(&ring, popped.data(), popped.size());
    expected.erase(expected.begin(), expected.begin() + long(c.popBeforeWrap));
    push(c.wrapPush);
    push(c.growPush);

    // Stops the test on a mismatch, since the contents below are sized from ring.size.
    ASSERT_EQ(ring.size, expected.size());
    EXPECT_GE(ring.capacity, expected.size());
    std::vector<uint8_t> contents(ring.size);
    tavlo_ring_peek_front(&ring, contents.data(), contents.size());
    EXPECT_EQ(contents, expected);
    tavlo_ring_free(&ring);
}

// With 16 bytes reserved, the first case holds 4 bytes after the pop, 14 after the wrap and needs
// 23. The second fills all 16 and adds one. The third stops exactly at the buffer's end. The last
// needs 114, more than one doubling to 32 gives.
INSTANTIATE_TEST_SUITE_P(Ring, RingGrowth,
                         testing::Values(RingGrowthCase{"WrappedThenGrows", 8, 10, 9},
                                         RingGrowthCase{"ExactlyFullThenGrows", 8, 12, 1},
                                         RingGrowthCase{"EndAtBufferEnd", 4, 4, 20},
                                         RingGrowthCase{"GrowsPastDoubleAtOnce", 10, 12, 100}),
                         [](const testing::TestParamInfo<RingGrowthCase>& paramInfo) {
                             return paramInfo.param.name;
                         });

TEST(Ring, PushDoublesCapacityOnlyWhenItDoesNotFit) {
    tavlo_ring ring;
    tavlo_ring_init(&ring);
    tavlo_ring_reserve(&ring, 8);
    uint8_t bytes[8] = {};
    tavlo_ring_push_back(&ring, bytes, 8);
    EXPECT_EQ(ring.capacity, 8u);
    // Eight bytes fitted exactly; the ninth forces the doubling, and the clear below keeps the
    // larger capacity.
    tavlo_ring_push_back(&ring, bytes, 1);
    EXPECT_EQ(ring.capacity, 16u);
    tavlo_ring_clear(&ring);
    EXPECT_EQ(ring.size, 0u);
    EXPECT_EQ(ring.capacity, 16u);
    tavlo_ring_free(&ring);
}

TEST(Ring, ZeroPushWrapsLikeDataPush) {
    tavlo_ring ring;
    tavlo_ring_init(&ring);
    tavlo_ring_reserve(&ring, 8);
    uint8_t ones[6];
    // Filled with ones so that a zero push which moved the end without writing would expose old
    // ones at the start of the buffer.
    memset(ones, 1, sizeof ones);
    tavlo_ring_push_back(&ring, ones, 6);
    // A null destination drops the five bytes without copying them, leaving a single 1 in front of
    // the zeros.
    tavlo_ring_pop_front(&ring, nullptr, 5);
    tavlo_ring_push_back_zero(&ring, 6); // wraps: 2 bytes at the end, 4 at the start
    uint8_t contents[7];
    tavlo_ring_pop_front(&ring, contents, 7);
    const uint8_t expected[7] = {1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(contents, expected, 7));
    tavlo_ring_free(&ring);
}

} // namespace

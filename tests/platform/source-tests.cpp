// Sources and filters: references, name lookup, chains and capture callbacks.
#include <tavlo/source.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test-source-types.h"

namespace {

// Tests the lifetime of sources, lookup by name, filter chains, capture callbacks, settings and
// queries, using test types registered once before the first test. Audio goes in through
// runPacket, which sends a single sample through the chain and returns what comes out. Every
// created source gives the test a reference it must release; an input left alive would turn up in
// the listing another test compares exactly. Destruction is checked as a difference in
// destroyedSources, since that counter runs on from test to test.
class Sources : public testing::Test {
  protected:
    static void SetUpTestSuite() { registerTestSourceTypes(); }

    // One packet of one float through the source; the first sample after the chain, or NaN
    // when the chain ended it.
    static float runPacket(tavlo_source_t* source, float value) {
        // The packet points at this local, so a result that still refers to it must be read before
        // the function returns.
        float sample = value;
        tavlo_audio_data audio{};
        audio.data[0] = reinterpret_cast<uint8_t*>(&sample);
        audio.frames = 1;
        const tavlo_audio_data* out = tavlo_source_output_audio(source, &audio);
        return out ? reinterpret_cast<const float*>(out->data[0])[0] : NAN;
    }
};

TEST_F(Sources, WeakReferenceGivesNothingOnceTheSourceIsGone) {
    tavlo_source_t* source = tavlo_source_create("test_input", "Mic", nullptr);
    ASSERT_NE(source, nullptr);
    tavlo_weak_source_t* weak = tavlo_source_get_weak_source(source);

    tavlo_source_t* strong = tavlo_weak_source_get_source(weak);
    EXPECT_EQ(strong, source);
    // The creator's reference and the one just taken from the weak reference make 2; the weak
    // reference itself is not counted.
    EXPECT_EQ(tavlo_source_refcount(source), 2);
    tavlo_source_release(strong);

    int destroyedBefore = destroyedSources;
    tavlo_source_release(source);
    EXPECT_EQ(destroyedSources, destroyedBefore + 1);
    // The weak reference outlives the source: it can still be asked, answers null, and needs its
    // own release.
    EXPECT_EQ(tavlo_weak_source_get_source(weak), nullptr);
    EXPECT_EQ(tavlo_get_source_by_name("Mic"), nullptr);
    tavlo_weak_source_release(weak);
    EXPECT_EQ(tavlo_source_get_ref(nullptr), nullptr);
}

TEST_F(Sources, InputsAreListedByNameInCreationOrderFiltersAreNot) {
    tavlo_source_t* a = tavlo_source_create("test_input", "A", nullptr);
    tavlo_source_t* b = tavlo_source_create("test_input", "B", nullptr);
    tavlo_source_t* filter = createTestFilter("F", 0);
    EXPECT_EQ(tavlo_source_create("no_such_type", "X", nullptr), nullptr);

    // A lookup by name returns a new reference, so it is released even though b is the same
    // source.
    tavlo_source_t* found = tavlo_get_source_by_name("B");
    EXPECT_EQ(found, b);
    tavlo_source_release(found);
    EXPECT_EQ(tavlo_get_source_by_name("F"), nullptr);

    std::vector<std::string> names;
    tavlo_enum_sources(
        [](void* param, tavlo_source_t* source) {
            static_cast<std::vector<std::string>*>(param)->push_back(tavlo_source_get_name(source));
            return true;
        },
        &names);
    // Compares the complete list, so the filter must be missing and no other input may be alive.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    for (tavlo_source_t* source : {a, b, filter})
        tavlo_source_release(source);
}

TEST_F(Sources, ChainRunsInOrderAndAFilterCanEndIt) {
    tavlo_source_t* source = tavlo_source_create("test_input", "Chain", nullptr);
    tavlo_source_t* add1 = createTestFilter("+1", 1);
    tavlo_source_t* add10 = createTestFilter("+10", 10);
    tavlo_source_filter_add(source, add1);
    tavlo_source_filter_add(source, add10);
    EXPECT_EQ(tavlo_filter_get_parent(add1), source);
    EXPECT_EQ(tavlo_source_filter_count(source), 2u);
    // 100 + 1 + 10: both filters have changed the sample.
    EXPECT_EQ(runPacket(source, 100), 111);

    tavlo_source_t* stopper = createTestFilter("stop", 0, true);
    tavlo_source_filter_add(source, stopper);
    // NaN never compares equal, even to itself, so the ended chain needs isnan.
    EXPECT_TRUE(std::isnan(runPacket(source, 100)));
    tavlo_source_filter_remove(source, stopper);
    EXPECT_EQ(tavlo_filter_get_parent(stopper), nullptr);
    // With the stopper gone the sample passes again: 0 + 1 + 10 is 11.
    EXPECT_EQ(runPacket(source, 0), 11);

    // The chain holds its own references: the filters live on after the creator's release.
    for (tavlo_source_t* filter : {add1, add10, stopper})
        tavlo_source_release(filter);
    EXPECT_EQ(runPacket(source, 0), 11);
    // Read only now because the stopper, no longer in any chain, was already destroyed by the
    // release in the loop above.
    int destroyedBefore = destroyedSources;
    tavlo_source_release(source);
    EXPECT_EQ(destroyedSources, destroyedBefore + 3); // the source and its two filters
}

TEST_F(Sources, FilterIsInOneChainOnly) {
    tavlo_source_t* a = tavlo_source_create("test_input", "A", nullptr);
    tavlo_source_t* b = tavlo_source_create("test_input", "B", nullptr);
    tavlo_source_t* filter = createTestFilter("F", 1);
    tavlo_source_filter_add(a, filter);
    // A filter that already has a parent is not moved: the second add changes nothing, and the
    // filter stays in the chain of a.
    tavlo_source_filter_add(b, filter);
    tavlo_source_filter_add(a, b); // not a filter
    EXPECT_EQ(tavlo_source_filter_count(a), 1u);
    EXPECT_EQ(tavlo_source_filter_count(b), 0u);
    tavlo_source_filter_remove(b, filter); // not its chain: no effect
    EXPECT_EQ(tavlo_filter_get_parent(filter), a);
    for (tavlo_source_t* source : {filter, a, b})
        tavlo_source_release(source);
}

struct CaptureRecord {
    std::vector<float> firstSamples;
    std::vector<bool> muted;
};

// Copies the first sample out of the packet, since runPacket's buffer is gone once it returns. The
// packet must hold at least one float.
void recordCapture(void* param, tavlo_source_t*, const tavlo_audio_data* audio, bool muted) {
    auto* record = static_cast<CaptureRecord*>(param);
    record->firstSamples.push_back(reinterpret_cast<const float*>(audio->data[0])[0]);
    record->muted.push_back(muted);
}

TEST_F(Sources, CaptureCallbacksGetTheFilteredAudioUntilRemoved) {
    tavlo_source_t* source = tavlo_source_create("test_input", "Captured", nullptr);
    tavlo_source_t* add1 = createTestFilter("+1", 1);
    tavlo_source_filter_add(source, add1);
    CaptureRecord record;
    tavlo_source_add_audio_capture_callback(source, recordCapture, &record);

    runPacket(source, 5);
    // Muting does not stop the callback. The packet still arrives with its filtered value, 7 + 1 =
    // 8, and only the flag tells that the source is muted.
    tavlo_source_set_muted(source, true);
    runPacket(source, 7);
    // The same function and parameter as in the add call name the registration to remove. It has
    // to go before record leaves scope.
    tavlo_source_remove_audio_capture_callback(source, recordCapture, &record);
    runPacket(source, 9);

    EXPECT_EQ(record.firstSamples, (std::vector<float>{6, 8}));
    EXPECT_EQ(record.muted, (std::vector<bool>{false, true}));
    tavlo_source_release(add1);
    tavlo_source_release(source);
}

TEST_F(Sources, SettingsAreCopiedAtCreateAndMergedByUpdate) {
    tavlo_data_t* settings = tavlo_data_create();
    tavlo_data_set_string(settings, "kept", "yes");
    tavlo_source_t* source = tavlo_source_create("test_input", "Settings", settings);
    // Changing the caller's object after the create must not reach the source, which works on its
    // own copy.
    tavlo_data_set_string(settings, "kept", "changed later");

    tavlo_data_t* own = tavlo_source_get_settings(source);
    EXPECT_NE(own, settings);
    EXPECT_STREQ(tavlo_data_get_string(own, "kept"), "yes");

    tavlo_data_t* change = tavlo_data_create();
    tavlo_data_set_string(change, "added", "new");
    tavlo_source_update(source, change);
    // own was fetched before the update and still shows the added key, so it is the source's live
    // settings object and not a snapshot. Keys missing from the change keep their values.
    EXPECT_STREQ(tavlo_data_get_string(own, "kept"), "yes");
    EXPECT_STREQ(tavlo_data_get_string(own, "added"), "new");

    for (tavlo_data_t* data : {settings, own, change})
        tavlo_data_release(data);
    tavlo_source_release(source);
}

TEST_F(Sources, UpdatePropertiesRequestsReachTheHandler) {
    tavlo_source_t* source = tavlo_source_create("test_input", "Sheet", nullptr);
    std::vector<tavlo_source_t*> requests;
    tavlo_set_update_properties_handler(
        [](tavlo_source_t* s, void* param) {
            static_cast<std::vector<tavlo_source_t*>*>(param)->push_back(s);
        },
        &requests);
    tavlo_source_update_properties(source);
    // Removes the handler while requests still exists, as it holds a pointer to that local. The
    // request that follows reaches nobody, so one entry remains.
    tavlo_set_update_properties_handler(nullptr, nullptr);
    tavlo_source_update_properties(source);
    EXPECT_EQ(requests, std::vector<tavlo_source_t*>{source});
    tavlo_source_release(source);
}

} // namespace

TEST_F(Sources, QueriesReachTheTypeWithOrWithoutAnInstance) {
    tavlo_source_t* filter = createTestFilter("queried", 2.5);
    tavlo_data_t* answer = tavlo_data_create();
    // The filter answers with its own amount, 2.5, and returns false for a key it does not know.
    EXPECT_TRUE(tavlo_source_query(filter, "tag", nullptr, answer));
    EXPECT_EQ(tavlo_data_get_double(answer, "tag"), 2.5);
    EXPECT_FALSE(tavlo_source_query(filter, "other", nullptr, answer));
    // Asking by type name involves no filter instance, so the answer is a fixed text, which
    // replaces the number stored under the same key.
    EXPECT_TRUE(tavlo_source_type_query("test_filter", "tag", nullptr, answer));
    EXPECT_STREQ(tavlo_data_get_string(answer, "tag"), "no instance");
    // Types without a query, unknown types and null sources answer nothing.
    EXPECT_FALSE(tavlo_source_type_query("test_input", "tag", nullptr, answer));
    EXPECT_FALSE(tavlo_source_type_query("no_such_type", "tag", nullptr, answer));
    EXPECT_FALSE(tavlo_source_query(nullptr, "tag", nullptr, answer));
    tavlo_data_release(answer);
    tavlo_source_release(filter);
}

// The filter's answers to the application's queries: status, parameters, and a parameter edit
// that takes the editor's road (controller first, then the processor with the next block).
#include <gtest/gtest.h>

#include <cstring>

#include "filter_harness.h"

using namespace filtertest;
using orvane::fixtures::StatsHandle;

namespace {
// Requests go by name to vst3Query, with arguments and answer passed as tavlo_data_t objects. The
// helper ask creates the answer and the test releases it, as it does the arguments and whatever
// arrays and items it takes out. The return value of vst3Query tells whether the request was
// answered at all; a refused edit is still answered, with "ok" false inside. Where an effect must
// process, blocks are pushed through vst3FilterAudio between queries, and the fixture's counters
// show what reached it. Requests about a bundle or the filter type pass a null record.
StatsHandle stats(const char* name) {
    return StatsHandle(orvane::fixtures::sharedObjectPath(fixtureDir(), name));
}

// No state is given, so the effect runs at its defaults.
tavlo_data_t* effectSettings(const char* name) {
    return makeSettings({{"vst3_plugin", fixtureId(name)}, {"vst3_path", fixtureBundle(name)}});
}

// The query's answer, owned by the caller.
tavlo_data_t* ask(Vst3AudioData* record, const char* request, tavlo_data_t* arguments = nullptr) {
    tavlo_data_t* answer = tavlo_data_create();
    // A non-fatal check, since gtest's ASSERT macros need a void function. The answer is returned,
    // and must be released, even when the request fails.
    EXPECT_TRUE(vst3Query(record, request, arguments, answer)) << request;
    return answer;
}
} // namespace

TEST(FilterQuery, SetParameterReachesTheControllerAndTheNextBlockOnly) {
    StatsHandle gain = stats("Gain");
    // The counters are read through this handle below, so a missing one has to end the test here.
    ASSERT_TRUE(gain.valid());
    Filter filter(effectSettings("Gain"));
    SignalSource signal(2, 1000000000, 48000);
    // Puts the effect in motion before the edit, so the counts below concern a running effect.
    vst3FilterAudio(filter.record, signal.next(480));

    tavlo_data_t* arguments = tavlo_data_create();
    tavlo_data_set_int(arguments, "id", 0);
    tavlo_data_set_double(arguments, "value", 0.5); // plain: a gain of 0.5
    tavlo_data_t* answer = ask(filter.record, "vst3_set_parameter", arguments);
    EXPECT_TRUE(tavlo_data_get_bool(answer, "ok")) << tavlo_data_get_string(answer, "error");
    // The request takes a plain value and answers with the normalized one: in a range of 0 to 2,
    // 0.5 becomes 0.5 / 2 = 0.25.
    EXPECT_EQ(tavlo_data_get_double(answer, "normalized"), 0.25);
    // Checked before another block runs, so the value cannot have come by way of the processor.
    EXPECT_EQ(gain->lastSetParamValue, 0.25); // the controller took it first
    tavlo_data_release(answer);

    vst3FilterAudio(filter.record, signal.next(480));
    // One edit makes one point in the block, with the normalized value; the processor turns 0.25
    // back into a gain of 0.5.
    EXPECT_EQ(gain->lastGainPointCount, 1);
    EXPECT_EQ(gain->lastGainPointValue, 0.25);
    EXPECT_EQ(gain->gain, 0.5);
    // A block without a new edit: the point must not be sent again, though the gain it set stays.
    vst3FilterAudio(filter.record, signal.next(480));
    EXPECT_EQ(gain->lastGainPointCount, 0) << "an edit travels with one block only";

    // Out of the parameter's range: refused, nothing sent.
    tavlo_data_set_double(arguments, "value", 3.0);
    // The id is still 0 from the first edit, and 3.0 lies above the maximum of 2.0. ask expects
    // the request itself to be answered; the refusal shows only in "ok".
    answer = ask(filter.record, "vst3_set_parameter", arguments);
    EXPECT_FALSE(tavlo_data_get_bool(answer, "ok"));
    tavlo_data_release(answer);
    tavlo_data_release(arguments);
}

TEST(FilterQuery, ParametersInTheirOwnUnits) {
    Filter filter(effectSettings("Meter"));
    tavlo_data_t* answer = ask(filter.record, "vst3_parameters");
    tavlo_data_array_t* list = tavlo_data_get_array(answer, "parameters");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(tavlo_data_array_count(list), 2u);
    // Items taken from the array are released one by one, apart from the array, once their strings
    // have been compared.
    tavlo_data_t* gainEntry = tavlo_data_array_item(list, 0);
    EXPECT_STREQ(tavlo_data_get_string(gainEntry, "title"), "Gain");
    EXPECT_EQ(tavlo_data_get_double(gainEntry, "default"), 1.0);
    EXPECT_EQ(tavlo_data_get_double(gainEntry, "max"), 2.0);
    // The text is the plain value with three decimals, not the normalized 0.5.
    EXPECT_STREQ(tavlo_data_get_string(gainEntry, "current_text"), "1.000");
    EXPECT_TRUE(tavlo_data_get_bool(gainEntry, "automatable"));
    tavlo_data_t* meterEntry = tavlo_data_array_item(list, 1);
    EXPECT_TRUE(tavlo_data_get_bool(meterEntry, "read_only"));
    tavlo_data_release(gainEntry);
    tavlo_data_release(meterEntry);
    tavlo_data_array_release(list);
    tavlo_data_release(answer);
}

TEST(FilterQuery, StatusTellsLoadLatencyAndFailedBlocks) {
    struct Case {
        const char* effect;
        bool loaded;
        long long latency;
        long long failedBlocks; // after three blocks
    };
    // Loading and processing fail independently: ProcessFails stays loaded while all three of its
    // blocks fail, whereas NoModuleEntry never loads, so its three blocks count as none failed.
    for (const Case& c : {Case{"Delay64", true, 64, 0}, Case{"ProcessFails", true, 0, 3},
                          Case{"NoModuleEntry", false, 0, 0}}) {
        SCOPED_TRACE(c.effect);
        Filter filter(effectSettings(c.effect));
        SignalSource signal(2, 1000000000, 48000);
        for (int block = 0; block < 3; ++block)
            vst3FilterAudio(filter.record, signal.next(480));
        tavlo_data_t* answer = ask(filter.record, "vst3_status");
        // True for the failed load too: it tells that an effect is selected, not that it runs.
        EXPECT_TRUE(tavlo_data_get_bool(answer, "requested"));
        EXPECT_EQ(tavlo_data_get_bool(answer, "loaded"), c.loaded);
        EXPECT_EQ(tavlo_data_get_bool(answer, "load_failed"), !c.loaded);
        EXPECT_EQ(tavlo_data_get_int(answer, "latency_samples"), c.latency);
        EXPECT_EQ(tavlo_data_get_int(answer, "failed_blocks"), c.failedBlocks);
        // Channel count and vendor are checked only for a loaded effect.
        if (c.loaded) {
            EXPECT_EQ(tavlo_data_get_int(answer, "main_output_channels"), 2);
            EXPECT_STREQ(tavlo_data_get_string(answer, "vendor"), "Orvane Fixtures");
        }
        tavlo_data_release(answer);
    }
}

TEST(FilterQuery, TypeLevelRequestsNeedNoInstance) {
    tavlo_data_t* answer = tavlo_data_create();
    ASSERT_TRUE(vst3Query(nullptr, "settings_keys", nullptr, answer));
    tavlo_data_array_t* keys = tavlo_data_get_array(answer, "keys");
    ASSERT_NE(keys, nullptr);
    // The count is fixed, so adding or removing a settings key means changing it here.
    EXPECT_EQ(tavlo_data_array_count(keys), 6u);
    tavlo_data_array_release(keys);
    tavlo_data_release(answer);

    tavlo_data_t* arguments =
        makeSettings({{"path", fixtureBundle("AuxMono")}, {"class_id", fixtureId("AuxMono")}});
    answer = tavlo_data_create();
    // The bundle path and class id in the arguments take the place of a filter.
    ASSERT_TRUE(vst3Query(nullptr, "vst3_class_info", arguments, answer));
    EXPECT_TRUE(tavlo_data_get_bool(answer, "found"));
    EXPECT_STREQ(tavlo_data_get_string(answer, "sub_categories"), "Fx|Dynamics");
    tavlo_data_release(answer);
    tavlo_data_release(arguments);

    answer = tavlo_data_create();
    // Unlike the refused edit, this returns false: without a record there is no status to give.
    EXPECT_FALSE(vst3Query(nullptr, "vst3_status", nullptr, answer)) << "needs an instance";
    EXPECT_FALSE(vst3Query(nullptr, "no_such_request", nullptr, answer));
    tavlo_data_release(answer);
}

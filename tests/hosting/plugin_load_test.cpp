// VST3Plugin::load against the fixture bundles: failures and their log lines, class matching,
// bus negotiation, ring sizes, teardown.
#include "fixture_plugin.h"
#include "log_capture.h"
#include "plugin_test_peer.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cctype>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A std::string and not a char pointer like its neighbour, so that noClassLine can join it with +
// directly.
const std::string kNoClassPrefix = "[VST3 Plugin:] No VST3 Audio Module Class with UID ";
const char* const kBusScanError = "[VST3 Plugin:] Error during the bus scan.";

// Rebuilds the whole log line with the id exactly as the caller spelled it. For an empty id the
// result has two spaces in a row, "UID  found", and the logged line must match that too.
std::string noClassLine(const std::string& classId) {
    return kNoClassPrefix + classId + " found. You probably uninstalled the VST3.";
}

// The loader's wording differs between platforms, so the test pins the prefix and requires that
// some text follows it, without naming the text.
TEST(PluginLoad, BundleThatCannotBeLoadedLogsTheLoaderError) {
    Vst3AudioData owner;
    auto plugin = std::make_unique<VST3Plugin>(&owner);
    LogCapture log;
    EXPECT_FALSE(plugin->load(fixtureClassId("Gain"), fixtureDir() + "/Missing.vst3", 48000,
                              kBlockFrames, speakerArrangementFor(TAVLO_SPEAKERS_STEREO)));
    const auto lines = log.texts();
    // Fatal on a mismatch, because lines[0] is read next and an empty log would make that an
    // invalid access.
    ASSERT_EQ(lines.size(), 1u);
    // rfind with start position 0 can match at index 0 or not at all, which makes this a
    // starts-with check. A prefix further into the line gives npos and fails.
    EXPECT_EQ(lines[0].rfind("[VST3 Plugin:] ", 0), 0u);
    EXPECT_GT(lines[0].size(), std::string("[VST3 Plugin:] ").size()) << "the loader's text";
    // A failure at the module step leaves nothing to tear down but the instance itself.
    plugin.reset();
}

// The counters belong to the fixture and not to the plugin, so they can still be read after the
// plugin has been destroyed.
TEST(PluginLoad, FailedModuleStepCallsNothingOnTeardown) {
    // The bundle exists but has no ModuleEntry: the module step fails after dlopen.
    FixturePlugin fixture("NoModuleEntry");
    // Checked before anything else, since the zeros expected below say something only if the
    // record behind them is open.
    ASSERT_TRUE(fixture.stats.valid());
    LogCapture log;
    EXPECT_FALSE(fixture.load());
    EXPECT_TRUE(log.containsPrefix("[VST3 Plugin:] "));
    fixture.plugin.reset();
    // Zero factories shows how early the load stopped. With no component created, the destructor
    // has no processing or active state to switch off.
    EXPECT_EQ(fixture.stats->factoriesCreated, 0);
    EXPECT_EQ(fixture.stats->setProcessingOff, 0);
    EXPECT_EQ(fixture.stats->setActiveOff, 0);
    EXPECT_EQ(fixture.stats->instancesAlive, 0);
}

// Only the exact class id text of an audio class matches.
TEST(PluginLoad, ClassIdMustMatchAnAudioClassExactly) {
    // The slices below rely on the 32 hexadecimal digits of a VST3 class id: 8, 4, 4, 4 and the
    // remaining 12 for the dashed form, and 31 for the id that is one digit short.
    const std::string exact = fixtureClassId("Gain");
    // Differs from the exact id only while that id contains a letter from A to F. With digits
    // alone it would be the valid id and the refusal below would not happen.
    std::string lower = exact;
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string dashed = exact.substr(0, 8) + "-" + exact.substr(8, 4) + "-" +
                               exact.substr(12, 4) + "-" + exact.substr(16, 4) + "-" +
                               exact.substr(20);
    // Each entry misses the exact id in one way: another class, letter case, braces, dashes, a
    // digit too few, a digit too many, or no text at all.
    const std::string wrong[] = {
        orvane::fixtures::controllerIdText("Gain").data(), // a class of another category
        lower,
        "{" + exact + "}",
        dashed,
        exact.substr(0, 31),
        exact + "0",
        ""};
    // A new instance is needed for each id, because a plugin accepts a single load and would
    // refuse the second id for that reason instead of for its spelling.
    for (const std::string& classId : wrong) {
        Vst3AudioData owner;
        VST3Plugin plugin(&owner);
        LogCapture log;
        EXPECT_FALSE(plugin.load(classId, fixtureBundle("Gain"), 48000, kBlockFrames,
                                 speakerArrangementFor(TAVLO_SPEAKERS_STEREO)))
            << classId;
        // Comparing the whole list also proves that nothing else was logged, and that the id
        // appears as it was passed in, not normalised.
        EXPECT_EQ(log.texts(), std::vector<std::string>{noClassLine(classId)}) << classId;
    }
    // The counter-check: the same bundle does load, so the refusals above come from the ids and
    // not from the bundle.
    FixturePlugin fixture("Gain");
    EXPECT_TRUE(fixture.load());
    EXPECT_EQ(fixture.plugin->name(), "Gain");
}

// Code that uses editController() must not depend on the effect having a separate controller
// object. The pointer has to be set for this kind of effect as well.
TEST(PluginLoad, SingleObjectEffectServesAsItsOwnController) {
    FixturePlugin fixture("SingleObject");
    ASSERT_TRUE(fixture.load());
    ASSERT_NE(fixture.plugin->editController(), nullptr);
    EXPECT_TRUE(fixture.plugin->hasMainOutput());
}

// A missing view is a normal result and not a load failure. createEditorView leaves the pointer
// null, and hideEditor must cope with a window that was never made.
TEST(PluginLoad, EffectWithoutAnyViewKeepsNone) {
    FixturePlugin fixture("Gain");
    ASSERT_TRUE(fixture.load());
    fixture.plugin->createEditorView();
    EXPECT_EQ(fixture.plugin->editorView(), nullptr);
    fixture.plugin->hideEditor(); // no window: nothing to hide
}

// Follows one instance from load to destruction. After load the effect is active but not
// processing, and the destructor alone has to undo whatever was switched on.
TEST(PluginLoad, LoadedEffectIsActiveAndTeardownRunsInOrder) {
    FixturePlugin fixture("Gain");
    LogCapture log;
    ASSERT_TRUE(fixture.load());
    // Both bus counts arrive as one log message with a line break inside it, so they are matched
    // as one string.
    EXPECT_TRUE(log.contains("[VST3 Plugin:] Input audio buses: 1\n Output audio buses: 1"));
    EXPECT_TRUE(log.contains("[VST3 Plugin:] Latency of the plugin is 0 samples"));
    EXPECT_EQ(fixture.stats->setActiveOn, 1);
    EXPECT_EQ(fixture.stats->setProcessingOn, 0) << "processing starts with startProcessing";
    EXPECT_EQ(fixture.stats->lastMaxSamplesPerBlock, kBlockFrames);
    EXPECT_EQ(fixture.stats->hostNameLength, 11) << "initialised with our host context";
    // A lower bound instead of an exact count. IConnectionPoint links are made from each end, so
    // one component and controller pair already takes two connects.
    EXPECT_GE(fixture.stats->connects, 2);
    fixture.plugin->startProcessing();
    EXPECT_EQ(fixture.stats->setProcessingOn, 1);

    // Destroyed while still processing, with no stopProcessing or deactivate before it. The counts
    // of one below are therefore the destructor's own calls.
    fixture.plugin.reset();
    EXPECT_EQ(fixture.stats->setProcessingOff, 1);
    EXPECT_EQ(fixture.stats->setActiveOff, 1);
    EXPECT_EQ(fixture.stats->componentTerminates, 1);
    EXPECT_EQ(fixture.stats->controllerTerminates, 1);
    EXPECT_EQ(fixture.stats->instancesAlive, 0) << "no reference kept past the provider";
    // Compared with each other and not with a fixed number, so the check holds however often the
    // module was entered.
    EXPECT_EQ(fixture.stats->moduleExits, fixture.stats->moduleEntries);
}

// ---- bus negotiation -----------------------------------------------------------------------

struct BusCase {
    // One row of the negotiation table: which bundle is loaded on which host layout, and what the
    // instance must report afterwards.
    const char* fixture;
    tavlo_speaker_layout layout;
    bool loads;
    // Left empty by the rows that fail in the bus scan, and the test then skips the comparison.
    std::vector<SpeakerArrangement> inputArrangements; // as passed to setBusArrangements
    // Compared after failed loads too. It stays 0 when an auxiliary bus exists but is not taken as
    // side-chain.
    int32_t sidechainChannels;
    std::vector<std::string> expectedLines; // must all be logged
};
// GoogleTest finds this overload through the argument's namespace and uses it to name the row in
// its output. Without it a failing row would be shown as raw bytes.
void PrintTo(const BusCase& c, std::ostream* os) {
    *os << c.fixture << "_" << c.layout;
}

class BusNegotiation : public ::testing::TestWithParam<BusCase> {};

// Runs once per table row. The instance's state, the log and the bus data are checked for failed
// loads as well, and the buffer pointers only after a successful one.
TEST_P(BusNegotiation, TakesMainAndSideChainBuses) {
    const BusCase& c = GetParam();
    FixturePlugin fixture(c.fixture);
    LogCapture log;
    EXPECT_EQ(fixture.load(c.layout), c.loads);
    for (const std::string& line : c.expectedLines)
        EXPECT_TRUE(log.contains(line)) << line;
    // The outcome shows in the instance's own state; the filter's flags are the filter's.
    EXPECT_EQ(fixture.plugin->lifecycleState(),
              c.loads ? VST3Plugin::LifecycleState::active : VST3Plugin::LifecycleState::failed);
    // Holds for the failing rows too: a refused load shows in the plugin's lifecycle state and
    // leaves the owner's state alone.
    EXPECT_EQ(fixture.owner.state, FilterState::running);
    if (!c.inputArrangements.empty()) {
        EXPECT_EQ(VST3PluginTestPeer::inputArrangements(*fixture.plugin), c.inputArrangements);
    }
    EXPECT_EQ(fixture.plugin->sidechainChannelCount(), c.sidechainChannels);
    if (c.loads) {
        EXPECT_TRUE(fixture.plugin->hasMainOutput());
        EXPECT_NE(fixture.plugin->mainInputChannels(), nullptr);
        EXPECT_NE(fixture.plugin->mainOutputChannels(), nullptr);
        // The pointer is set exactly when side-chain channels were taken, so callers can use null
        // as "no side-chain". AuxSixChannels loads with 0 channels and must give null.
        EXPECT_EQ(fixture.plugin->sidechainInputChannels() != nullptr, c.sidechainChannels > 0);
    }
}

const char* const kNoMainInput =
    "[VST3 Plugin:] No (main) input bus detected ! Orvane Host only supports audio effects VST3 "
    "with 1 Main Input Bus (+ 1 Sidechannel Bus).";
const char* const kFailedInput = "[VST3 Plugin:] Failed to set input bus to tavlo speaker layout.";

// A refusal by the effect does not decide the outcome; the arrangement it ends up with does.
// RefuseAndKeep loads on a stereo host, where its own arrangement already fits, and fails on a
// mono one. That failing row still lists kMono, since the list holds what was asked for.
// AuxSixChannels likewise passes k51 on for its second bus, although that bus yields no
// side-chain.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, BusNegotiation,
    ::testing::Values(
        BusCase{"Gain", TAVLO_SPEAKERS_STEREO, true, {SpeakerArr::kStereo}, 0, {}},
        BusCase{"Gain", TAVLO_SPEAKERS_MONO, true, {SpeakerArr::kMono}, 0, {}},
        // The second main bus keeps what the effect reports for it.
        BusCase{"TwoMainInputs",
                TAVLO_SPEAKERS_MONO,
                true,
                {SpeakerArr::kMono, SpeakerArr::kStereo},
                0,
                {"[VST3 Plugin:] Input audio buses: 2\n Output audio buses: 1"}},
        BusCase{"AuxMono",
                TAVLO_SPEAKERS_STEREO,
                true,
                {SpeakerArr::kStereo, SpeakerArr::kMono},
                1,
                {}},
        BusCase{"AuxStereo",
                TAVLO_SPEAKERS_STEREO,
                true,
                {SpeakerArr::kStereo, SpeakerArr::kStereo},
                2,
                {}},
        BusCase{"AuxSixChannels",
                TAVLO_SPEAKERS_STEREO,
                true,
                {SpeakerArr::kStereo, SpeakerArr::k51},
                0,
                {}},
        BusCase{"Instrument", TAVLO_SPEAKERS_STEREO, false, {}, 0, {kNoMainInput, kBusScanError}},
        // A side-chain alone is refused like no input at all, on every host layout.
        // (The scan itself took the auxiliary bus as side-chain before the refusal.)
        BusCase{"AuxOnlyMono", TAVLO_SPEAKERS_STEREO, false, {}, 1, {kNoMainInput, kBusScanError}},
        BusCase{
            "AuxOnlyStereo", TAVLO_SPEAKERS_STEREO, false, {}, 2, {kNoMainInput, kBusScanError}},
        BusCase{
            "AuxOnlyStereo", TAVLO_SPEAKERS_5POINT1, false, {}, 2, {kNoMainInput, kBusScanError}},
        BusCase{"NoMainOutput",
                TAVLO_SPEAKERS_STEREO,
                false,
                {},
                0,
                {"[VST3 Plugin:] No output bus detected ! Orvane Host only supports audio "
                 "effects VST3 with 1 Main output Bus.",
                 kBusScanError}},
        // Refused, but the effect runs what was asked for.
        BusCase{"RefuseButApply", TAVLO_SPEAKERS_MONO, true, {SpeakerArr::kMono}, 0, {}},
        BusCase{"RefuseAndKeep", TAVLO_SPEAKERS_STEREO, true, {SpeakerArr::kStereo}, 0, {}},
        BusCase{
            "RefuseAndKeep", TAVLO_SPEAKERS_MONO, false, {SpeakerArr::kMono}, 0, {kFailedInput}},
        // An unknown host layout asks for no speakers; the effect keeps its stereo input.
        BusCase{"Gain", TAVLO_SPEAKERS_UNKNOWN, false, {0}, 0, {kFailedInput}}));

// ---- lifecycle ------------------------------------------------------------------------------

TEST(PluginLifecycle, EveryStepFollowsTheCallSequenceAndOthersAreRefused) {
    using State = VST3Plugin::LifecycleState;
    FixturePlugin fixture("Gain");
    // This reference dangles once fixture.plugin is reset near the end, so the last checks go
    // through the counters.
    VST3Plugin& plugin = *fixture.plugin;
    LogCapture log;
    EXPECT_EQ(plugin.lifecycleState(), State::created);
    // A step out of order is logged and dropped. The instance stays in its state, and the load
    // below still succeeds.
    plugin.startProcessing();
    EXPECT_TRUE(log.contains("[VST3 Plugin:] Refused lifecycle step from created to processing"));
    EXPECT_EQ(plugin.runBlock(kBlockFrames), VST3Plugin::BlockResult::skipped);

    ASSERT_TRUE(fixture.load());
    EXPECT_EQ(plugin.lifecycleState(), State::active);
    // The second load is turned away before it touches the component, which is why
    // componentInitializes stays at 1.
    EXPECT_FALSE(fixture.load()) << "an instance loads once";
    EXPECT_EQ(fixture.stats->componentInitializes, 1);
    EXPECT_EQ(plugin.runBlock(kBlockFrames), VST3Plugin::BlockResult::skipped)
        << "no process() before setProcessing(true)";

    plugin.startProcessing();
    EXPECT_EQ(plugin.lifecycleState(), State::processing);
    EXPECT_EQ(plugin.runBlock(kBlockFrames), VST3Plugin::BlockResult::processed);
    plugin.stopProcessing();
    plugin.stopProcessing();
    EXPECT_EQ(fixture.stats->setProcessingOff, 1) << "stopping a stopped effect does nothing";
    EXPECT_EQ(plugin.runBlock(kBlockFrames), VST3Plugin::BlockResult::skipped);

    // Started again so that deactivate meets a processing effect. Its implied stop is the second
    // setProcessing(false), after the one from the explicit stop above.
    plugin.startProcessing();
    plugin.deactivate(); // stops processing first
    // Deactivating goes back one step to set up, not to created. Processing cannot start from
    // there, so setProcessingOn stays at 2.
    EXPECT_EQ(plugin.lifecycleState(), State::setUp);
    EXPECT_EQ(fixture.stats->setProcessingOff, 2);
    EXPECT_EQ(fixture.stats->setActiveOff, 1);
    plugin.startProcessing();
    EXPECT_TRUE(log.contains("[VST3 Plugin:] Refused lifecycle step from set up to processing"));
    EXPECT_EQ(fixture.stats->setProcessingOn, 2);

    fixture.plugin.reset();
    EXPECT_EQ(fixture.stats->setActiveOff, 1) << "teardown repeats no step already taken";
    // runBlock was called four times and three of the calls were skipped. A skipped block never
    // reaches the effect's process().
    EXPECT_EQ(fixture.stats->processCalls, 1);
    EXPECT_EQ(fixture.stats->processOutsideProcessing, 0);
    EXPECT_EQ(fixture.stats->processWhileInactive, 0);
}

// The failed state accepts no further step: starting, deactivating and running a block must all be
// harmless, and destruction must still release the component.
TEST(PluginLifecycle, AFailedLoadLeavesOnlyTheDestructor) {
    FixturePlugin fixture("NoMainOutput");
    EXPECT_FALSE(fixture.load());
    EXPECT_EQ(fixture.plugin->lifecycleState(), VST3Plugin::LifecycleState::failed);
    fixture.plugin->startProcessing();
    fixture.plugin->deactivate();
    EXPECT_EQ(fixture.stats->setProcessingOn, 0);
    EXPECT_EQ(fixture.plugin->runBlock(kBlockFrames), VST3Plugin::BlockResult::skipped);
    fixture.plugin.reset();
    EXPECT_EQ(fixture.stats->instancesAlive, 0);
}

TEST(PluginLoad, EffectWithoutMainInputIsToldToStayInactive) {
    for (const char* name : {"Instrument", "AuxOnlyMono", "AuxOnlyStereo"}) {
        SCOPED_TRACE(name);
        FixturePlugin fixture(name);
        EXPECT_FALSE(fixture.load());
        // The effect gets one setActive(false) although it was never activated. This call comes
        // from the refusal itself, before the plugin is destroyed.
        EXPECT_EQ(fixture.stats->setActiveOff, 1);
        EXPECT_EQ(fixture.stats->setActiveOn, 0);
        EXPECT_EQ(fixture.stats->setupProcessingCalls, 0) << "refused before the negotiation";
        fixture.plugin.reset();
        EXPECT_EQ(fixture.stats->instancesAlive, 0);
    }
}

// Buses the host does not take must stay off. AuxSixChannels has an auxiliary bus as well, but
// only its main input and main output are switched on, which gives 2.
TEST(PluginLoad, ActivatesOnlyTheTakenBuses) {
    FixturePlugin mono("AuxMono");
    ASSERT_TRUE(mono.load());
    EXPECT_EQ(mono.stats->activateBusOn, 3) << "main in, side-chain, main out";
    FixturePlugin six("AuxSixChannels");
    ASSERT_TRUE(six.load());
    EXPECT_EQ(six.stats->activateBusOn, 2) << "the 6-channel aux bus stays off";
}

// ---- ring sizes ----------------------------------------------------------------------------

TEST(PluginLoad, OneValueSlotPerParameterAndOutputRingsOfTwoEntriesPerParameterOr512) {
    // Capacity is twice the parameter count: 300 gives 600, 2 gives 4 and 1 gives 2. The 512 is
    // the size for an effect without parameters and not a minimum, as the capacity of 2 for Gain
    // shows.
    const struct {
        const char* fixture;
        int32 slotCount;
        int32 capacity;
    } cases[] = {
        {"NoParameters", 0, 512}, {"ManyParameters", 300, 600}, {"Gain", 1, 2}, {"Meter", 2, 4}};
    for (const auto& c : cases) {
        FixturePlugin fixture(c.fixture);
        ASSERT_TRUE(fixture.load()) << c.fixture;
        // Input needs one slot per parameter because a newer edit replaces the older one, whereas
        // output changes queue up in a ring.
        EXPECT_EQ(VST3PluginTestPeer::inCapacity(*fixture.plugin), c.slotCount) << c.fixture;
        EXPECT_EQ(VST3PluginTestPeer::outCapacity(*fixture.plugin), c.capacity) << c.fixture;
    }
}

} // namespace

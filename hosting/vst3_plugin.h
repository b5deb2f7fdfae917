#pragma once
// One hosted VST3 audio effect: loading and bus negotiation, block processing with the
// parameter value slots towards the processor and the output ring back, state persistence and the
// editor view. The filter holds it in a shared pointer whose deleter calls deleteLater(), so the
// destructor runs on the main thread.
#include <QObject>

#include "hosting/audio_gate.h"
#include "hosting/parameter_value_slots.h"
#include "hosting/plugin_editor_window.h"

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <public.sdk/source/vst/hosting/parameterchanges.h>
#include <public.sdk/source/vst/hosting/processdata.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct Vst3AudioData;
class VST3HostApp;
class VST3ComponentHolder;
class TavloPlugProvider;
namespace VST3::Hosting {
class Module;
}

class VST3Plugin : public QObject {
    Q_OBJECT

  public:
    // Where the effect stands in the VST3 call sequence. Every lifecycle call moves it one
    // step, and a step the sequence does not allow is refused and logged, in every build.
    enum class LifecycleState : uint8_t {
        created,     // constructed; no bundle loaded, no component yet
        initialized, // component and controller created, initialized and connected
        setUp,       // buses negotiated, processing set up, buffers prepared; inactive
        active,      // setActive(true) succeeded; processing is off
        processing,  // setProcessing(true) was called: the audio thread may run process()
        failed,      // a load step failed; only the destructor is left to run
    };

    // What one call of runBlock did.
    enum class BlockResult {
        processed, // process() ran and succeeded
        failed,    // process() ran and did not return kResultOk
        skipped,   // not processing (stopped, restarting, never started): process() not called
    };

    // Settings thread. Takes the current hostApp as host context; cannot fail.
    explicit VST3Plugin(Vst3AudioData* owner);
    // Main thread (deferred deletion), or the settings thread right after a failed load.
    // Tolerates every half-built state.
    ~VST3Plugin() override;

    VST3Plugin(const VST3Plugin&) = delete;
    VST3Plugin& operator=(const VST3Plugin&) = delete;

    // Settings thread, once per instance. Opens the bundle, instantiates the class whose class
    // id text equals classId, negotiates one main input (plus at most one mono or stereo
    // side-chain) and one main output at `arrangement`, sets up 32-bit real-time processing of
    // at most maxBlockSize frames and activates the component. Logs every failure; on false
    // the caller deletes the instance at once.
    bool load(const std::string& classId, const std::string& bundlePath, int32_t sampleRate,
              int32_t maxBlockSize, Steinberg::Vst::SpeakerArrangement arrangement);

    // Settings thread (stop and deactivate also the main thread, from the destructor), on a
    // loaded instance. startProcessing: active -> processing, then lets
    // the audio thread in. stopProcessing: keeps the audio thread out of process() (waiting
    // for a block under way to finish), then processing -> active. deactivate: stops
    // processing first if needed, then active -> set up. Each does nothing from another state.
    void startProcessing();
    void stopProcessing();
    void deactivate();
    // Any thread.
    LifecycleState lifecycleState() const { return state.load(std::memory_order_acquire); }
    // Main thread: hides the editor window (when there is a view too) and clears the visible
    // mark. From another thread (the filter's settings thread) both are queued to the main
    // thread, where this object lives.
    void hideEditor();

    // Any thread after load (the values do not change afterwards).
    const std::string& name() const { return className; }
    // The matched class's vendor (preset folders are named after it).
    const std::string& vendor() const { return classVendor; }
    // The class id text the instance was loaded for (what preset files name).
    const std::string& classId() const { return loadedClassId; }
    int32_t sidechainChannelCount() const { return sidechainChannels; }
    // The block length given to load: the length of every block the filter processes.
    int32_t blockFrames() const { return maxBlockSize; }
    bool hasMainOutput() const { return mainOutputFound != 0; }
    Steinberg::Vst::IEditController* editController() const { return controller; }
    Steinberg::Vst::IComponent* audioComponent() const { return component; }
    // Our component handler of this instance: what an editor of the host's own (the generic
    // window) calls beginEdit / performEdit / endEdit on. Null before construction finished.
    Steinberg::Vst::IComponentHandler* editHandler() const;
    // Qt main thread (the controller's thread). The processor's current latency in samples;
    // 0 without a processor.
    int32_t latencySamples() const;
    // Qt main thread. Changes one parameter the way the effect's editor does: the controller
    // takes the value, and the component handler carries it to the processor with the next
    // block (beginEdit, performEdit, endEdit). False without a controller or when the
    // controller refuses the value.
    bool editParameter(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue normalized);
    // Qt main thread. Vendor and sub-category text ("Fx|Dynamics") of the loaded audio class
    // as its factory describes it; false when the factory cannot tell.
    bool describeClass(std::string& vendor, std::string& subCategories) const;

    // Settings thread or main thread (never both at once).
    Steinberg::IPlugView* editorView() const { return ownedEditorView.get(); }
    // Settings thread (filter update, after a successful load). Precondition: an edit
    // controller. Asks for the "editor" view, then an unnamed one, then the controller itself;
    // keeps the previous view when all three fail.
    void createEditorView();
    // Main thread (the filter's editor button). Shows the existing editor window, or has
    // makeWindow create one titled `title` at the view's size (800 x 600 when the view cannot
    // tell) and attaches the view; on failure the window is deleted again and the next call
    // starts from scratch (also when makeWindow is null or makes none). Does nothing without an
    // editor view.
    void openEditor(const std::string& title, PluginEditorWindowFactory makeWindow);
    // Main thread.
    bool isEditorVisible() const { return editorVisible; }
    // Main thread. A window closed with its close button is still marked visible: clear the
    // mark.
    void forgetEditorClosedByUser();
    // Main thread. An editor window of the host's own for this instance (the filter's generic
    // parameter window), owned from now on: hidden by hideEditor, deleted by the destructor
    // before the controller goes (it calls into it). A second one replaces the first.
    void setHostEditor(std::unique_ptr<PluginEditorWindow> window);
    PluginEditorWindow* hostEditor() const { return hostEditorWindow.get(); }

    // Audio thread (and the settings thread while the instance is not yet published). Channel
    // pointer arrays of the main input, side-chain and main output bus buffers, maxBlockSize
    // samples per channel; an entry may be null. Null when the bus does not exist.
    float** mainInputChannels();
    float** sidechainInputChannels();
    float** mainOutputChannels();
    // Audio thread: channel counts of those buses' buffers (what the effect reported after the
    // arrangements were set), 0 when the bus does not exist. Bounds for the arrays above.
    int32_t mainInputBufferChannels() const { return bufferChannels(true, mainInputBus); }
    int32_t sidechainBufferChannels() const {
        return sidechainChannels > 0 ? bufferChannels(true, sidechainBus) : 0;
    }
    int32_t mainOutputBufferChannels() const {
        return mainOutputFound ? bufferChannels(false, mainOutputBus) : 0;
    }

    // Audio thread, one block at a time. While processing: moves pending controller edits
    // into the block, processes min(frames, maxBlockSize) samples and hands the effect's
    // output parameter changes to the main thread. In any other state, or while the settings
    // or main thread is about to change the state, the block is skipped without touching the
    // effect; the caller then passes its audio through. Never waits.
    BlockResult runBlock(int32_t frames);
    // The same with the block's system time given (the monotonic clock in ns, as
    // tavlo_time_ns): a caller running several blocks at once reads the clock once.
    BlockResult runBlock(int32_t frames, int64_t systemTimeNs);
    // Audio thread: runBlock, true when the block was processed.
    bool processBlock(int32_t frames) { return runBlock(frames) == BlockResult::processed; }

    // Main thread, from the host's one drain (OutputChangeDrain, from startProcessing on):
    // hands the pending output parameter changes to the controller, in order. Nothing when
    // none wait; true when some did.
    bool drainOutputChanges();

    // Linked mono instances: a mono effect on a wider track runs once per channel. This
    // instance leads (its editor, its state, its latency); the linked ones follow: processing
    // switches, restored state and parameter edits reach them all. Settings thread, before the
    // instance is published (see hosting/vst3_linked_instances.h).
    void linkInstance(std::unique_ptr<VST3Plugin> follower);
    // Any thread after publication: this instance plus the linked ones; instance(0) is this.
    int32_t instanceCount() const { return 1 + int32_t(linkedInstances.size()); }
    VST3Plugin& instance(int32_t index) {
        return index == 0 ? *this : *linkedInstances[size_t(index - 1)];
    }
    // Settings thread, after a failed load: the main bus refused the host's layout in the
    // bus negotiation (the effect may still take mono).
    bool refusedHostLayout() const { return hostLayoutRefused; }
    // Qt main thread: a parameter set by the host (command line, property sheet): the leading
    // controller takes the value and every instance's processor gets it with its next block.
    void setParameterNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);
    // The edit path (Qt main thread; the settings thread before publication): `value` for the
    // next block of this instance and of every instance linked to it. No value is ever lost:
    // the latest one of each parameter waits in its slot until a block takes it.
    void queueParameterValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);
    // Any thread after publication: the instance that leads this one's linked set (itself
    // when it leads or is not linked).
    VST3Plugin& leadingInstance() { return leader != nullptr ? *leader : *this; }

    // Settings thread (filter save / update) or the UI thread (the sheet's preset buttons),
    // never concurrently with load or the destructor; the two threads' calls take turns
    // (stateMutex). setState reaches every linked instance.
    // getState: true when a non-empty component state was read; the controller state may be
    // empty either way. setState: true when the component accepted its state.
    bool getState(std::vector<uint8_t>& componentState, std::vector<uint8_t>& controllerState);
    bool setState(const std::vector<uint8_t>& componentState,
                  const std::vector<uint8_t>& controllerState);

  private:
    friend class VST3ComponentHolder; // queues restarts
    friend class VST3PluginTestPeer;  // tests look at the rings and the process data

    // Editor tests give an instance a view of their own.
    friend class VST3PluginEditorTestPeer;

    // Settings or main thread, under lifecycleMutex: one checked step of the call sequence.
    // False (and a log line) when the sequence does not allow it from the current state.
    bool moveTo(LifecycleState next);
    // Settings or main thread, under lifecycleMutex. Closing waits until a block under way on
    // the audio thread has left process(); from then on runBlock skips until the gate opens.
    void closeAudioGate();
    void openAudioGate();
    // Any thread (the effect's restartComponent): the latency restart and the parameter
    // refresh run later on the main thread, in that order; requests meanwhile are merged.
    void queueRestart(Steinberg::int32 flags);
    // Main thread: the queued restart work.
    void runQueuedRestart();
    // Main thread, under lifecycleMutex: setProcessing(false), setActive(false),
    // setActive(true), setProcessing(true), as far as the state asks for them; the audio
    // thread stays out meanwhile. Logs the latency the effect then reports when logLatency
    // (the leading instance; linked ones restart quietly before it).
    void restartForLatencyChange(bool logLatency);
    // Main thread: queues the controller's value of every parameter for the next block.
    void queueCurrentParameterValues();

    // Settings thread, under lifecycleMutex: the steps of load; false at the first failure.
    bool loadSteps(const std::string& classId, const std::string& bundlePath, int32_t sampleRate,
                   int32_t maxBlockSize, Steinberg::Vst::SpeakerArrangement arrangement);
    bool loadModule(const std::string& bundlePath);
    bool instantiate(const std::string& classId);
    bool findAudioProcessor();
    bool scanBuses(Steinberg::Vst::SpeakerArrangement arrangement);
    bool scanInputBuses(Steinberg::Vst::SpeakerArrangement arrangement, bool& mainTaken);
    bool scanOutputBuses(Steinberg::Vst::SpeakerArrangement arrangement);
    bool failBusScan();
    bool negotiateArrangements(Steinberg::Vst::SpeakerArrangement arrangement);
    bool prepareBuffers();
    void activateBuses();

    // Settings or main thread (getState, under stateMutex). Edits the controller took that no
    // block has carried to the processor yet would be missing from the component's state. A
    // running audio thread takes them with its next block, which this waits for (a few
    // blocks at most); while none runs (a stopped or paused source) they go over at once in a
    // block of their own, with the audio thread held out meanwhile. Nothing to do unless
    // processing.
    void handOverWaitingEdits();
    // Settings or main thread, under lifecycleMutex with the audio thread held out: one block
    // of a single silent frame in buffers of its own, carrying the waiting edits; the
    // transport and the time of the last block stay as they were.
    BlockResult processParameterBlock(int64_t systemTimeNs);
    // Settings or main thread, with the audio thread held out: the edits of the block just
    // run wait in their slots again (the effect refused the block that carried them).
    void requeueInputChanges();

    // Audio thread, inside the open gate: the block itself.
    BlockResult processOpenBlock(int32_t frames, int64_t systemTimeNs);
    // Audio thread: copies the block's output changes into outTransfer and marks them pending.
    void pushOutputChanges();

    int32_t bufferChannels(bool input, int32_t bus) const {
        const int32_t count = input ? processData.numInputs : processData.numOutputs;
        const Steinberg::Vst::AudioBusBuffers* buses =
            input ? processData.inputs : processData.outputs;
        return buses && bus >= 0 && bus < count ? buses[bus].numChannels : 0;
    }
    float** busChannels(const Steinberg::Vst::AudioBusBuffers* buses, int32_t busCount,
                        int32_t bus);

    // The filter instance that created this effect (non-owning).
    Vst3AudioData* owner = nullptr;
    // Lifecycle state; written under lifecycleMutex, read by any thread.
    std::atomic<LifecycleState> state{LifecycleState::created};
    // Serializes the lifecycle calls of the settings thread (load, start, stop, deactivate)
    // and the main thread (queued restarts, destructor). The audio thread never takes it.
    // Recursive: deactivate and the destructor step down through stopProcessing.
    std::recursive_mutex lifecycleMutex;
    // The audio thread's door to process(): open while processing.
    AudioGate audioGate;
    // Restart flags requested and not yet run on the main thread.
    std::atomic<Steinberg::int32> pendingRestartFlags{0};
    // The process-wide host context, copied from hostApp at construction (non-owning).
    VST3HostApp* hostContext = nullptr;
    // Our component handler, registered with the controller (owned).
    std::unique_ptr<VST3ComponentHolder> componentHandler;
    // The loaded bundle; keeping it keeps the bundle's code loaded.
    std::shared_ptr<VST3::Hosting::Module> module;
    // Creates and owns component and controller.
    Steinberg::IPtr<TavloPlugProvider> plugProvider;
    // Borrowed from the plug provider.
    Steinberg::Vst::IComponent* component = nullptr;
    // The component's audio processor (or the controller's); borrowed.
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    // Borrowed from the plug provider.
    Steinberg::Vst::IEditController* controller = nullptr;
    // Passed to every process() call; owns the bus buffers.
    Steinberg::Vst::HostProcessData processData;
    Steinberg::Vst::ProcessSetup processSetup{};
    Steinberg::Vst::ProcessContext processContext{};
    // The effect's editor view (owned reference), null until created.
    Steinberg::IPtr<Steinberg::IPlugView> ownedEditorView;
    // The editor window (owned), null until the editor is first opened.
    std::unique_ptr<PluginEditorWindow> editorWindow;
    bool editorVisible = false;
    // The host's own editor window (owned), null until the filter gives one. The window itself
    // may go first with the host's main window it sits over; the filter's wrapper allows for
    // that.
    std::unique_ptr<PluginEditorWindow> hostEditorWindow;
    // Edit path (main thread) -> audio thread: the latest value of every parameter edited
    // since the previous block.
    ParameterValueSlots inSlots;
    // When the last block was processed (tavlo_time_ns; 0: never), written by the audio thread:
    // tells getState whether a block is coming to take waiting edits.
    std::atomic<int64_t> lastBlockNs{0};
    // Audio thread -> main thread (single producer, single consumer).
    Steinberg::Vst::ParameterChangeTransfer outTransfer;
    // The block's input and output parameter changes (owned), created by load.
    Steinberg::IPtr<Steinberg::Vst::ParameterChanges> inParamChanges;
    Steinberg::IPtr<Steinberg::Vst::ParameterChanges> outParamChanges;
    // Main thread: the host's output-change drain knows this instance (from the first
    // startProcessing on); an instance that never processed is not looked up at destruction,
    // which may then run on another thread.
    bool inOutputChangeDrain = false;
    // True while outTransfer holds changes the main thread has not started to drain.
    std::atomic<bool> outDrainPending{false};
    // Buffer length and upper bound of every processed block.
    int32_t maxBlockSize = 0;
    // Bus scan results, in bus order.
    std::vector<Steinberg::Vst::BusInfo> inputBusInfos;
    std::vector<Steinberg::Vst::BusInfo> outputBusInfos;
    int32_t numInputBuses = 0;
    int32_t numOutputBuses = 0;
    // Input buses taken by the host: 1 (main) or 2 (main and side-chain).
    int32_t activeInputBuses = 0;
    // 1 once a main output bus was taken; the filter processes only then.
    int32_t mainOutputFound = 0;
    // Channel counts of the taken buses as BusInfo reported them during the scan.
    int32_t mainInputChannelCount = 0;
    int32_t mainOutputChannelCount = 0;
    int32_t sidechainChannels = 0; // 0 without side-chain, else 1 or 2
    int32_t mainInputBus = 0;
    int32_t mainOutputBus = 0;
    int32_t sidechainBus = 0;
    // One arrangement per bus, as passed to setBusArrangements.
    std::vector<Steinberg::Vst::SpeakerArrangement> inputArrangements;
    std::vector<Steinberg::Vst::SpeakerArrangement> outputArrangements;
    std::string bundlePath;
    std::string className;
    std::string classVendor;
    std::string loadedClassId;
    // Set when the negotiation failed because the main bus kept another layout.
    bool hostLayoutRefused = false;
    // Serializes getState and setState: the settings thread saves while the UI thread may load
    // a preset. Never taken by the audio thread.
    std::mutex stateMutex;
    // The instances that follow this one (linked mono instances), owned; empty otherwise.
    std::vector<std::unique_ptr<VST3Plugin>> linkedInstances;
    // The leading instance when this one follows it (non-owning; it owns this one), else null.
    VST3Plugin* leader = nullptr;
};

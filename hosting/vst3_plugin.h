#pragma once
// One hosted VST3 audio effect: loading and bus negotiation, block processing with the two
// parameter rings, state persistence and the editor view. The filter holds it in a shared
// pointer whose deleter calls deleteLater(), so the destructor runs on the Qt main thread.
#include <QObject>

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
#include <string>
#include <vector>

struct Vst3AudioData;
class VST3HostApp;
class VST3ComponentHolder;
class VST3EditorWindow;
class TavloPlugProvider;
namespace VST3::Hosting {
class Module;
}

class VST3Plugin : public QObject {
    Q_OBJECT

  public:
    // Settings thread. Takes the current hostApp as host context; cannot fail.
    explicit VST3Plugin(Vst3AudioData* owner);
    // Qt main thread (deferred deletion), or the settings thread right after a failed load.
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

    // Settings thread, on a loaded instance (processor and component present).
    void startProcessing();
    void stopProcessing();
    void deactivate();
    // Qt main thread: hides the editor window (when there is a view too) and clears the visible
    // mark. From another thread (the filter's settings thread) both are queued to the Qt main
    // thread, where this object lives.
    void hideEditor();

    // Any thread after load (the values do not change afterwards).
    const std::string& name() const { return className; }
    // The matched class's vendor (preset folders are named after it).
    const std::string& vendor() const { return classVendor; }
    int32_t sidechainChannelCount() const { return sidechainChannels; }
    // The block length given to load: the length of every block the filter processes.
    int32_t blockFrames() const { return maxBlockSize; }
    bool hasMainOutput() const { return mainOutputFound != 0; }
    Steinberg::Vst::IEditController* editController() const { return controller; }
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

    // Settings thread or Qt main thread (never both at once).
    Steinberg::IPlugView* editorView() const { return ownedEditorView.get(); }
    // Settings thread (filter update, after a successful load). Precondition: an edit
    // controller. Asks for the "editor" view, then an unnamed one, then the controller itself;
    // keeps the previous view when all three fail.
    void createEditorView();
    // Qt main thread (the filter's editor button). Shows the existing editor window, or creates
    // one at the view's size (800 x 600 when the view cannot tell) and attaches the view; on
    // failure the window is deleted again and the next call starts from scratch. Does nothing
    // without an editor view.
    void openEditor();
    // Qt main thread.
    bool isEditorVisible() const { return editorVisible; }
    // Qt main thread. A window closed with its close button is still marked visible: clear the
    // mark.
    void forgetEditorClosedByUser();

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

    // Audio thread, one block at a time. Moves pending controller edits into the block,
    // processes min(frames, maxBlockSize) samples and posts the effect's output parameter
    // changes to the Qt main thread. False without a processor or when process() fails.
    bool processBlock(int32_t frames);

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

    // Settings thread (filter save / update) or the UI thread (the sheet's preset buttons),
    // never concurrently with load or the destructor. setState reaches every linked instance.
    // getState: true when a non-empty component state was read; the controller state may be
    // empty either way. setState: true when the component accepted its state.
    bool getState(std::vector<uint8_t>& componentState, std::vector<uint8_t>& controllerState);
    bool setState(const std::vector<uint8_t>& componentState,
                  const std::vector<uint8_t>& controllerState);

  private:
    friend class VST3ComponentHolder; // restarts the component and feeds inTransfer
    friend class VST3PluginTestPeer;  // tests look at the rings and the process data

    // Editor tests give an instance a view of their own.
    friend class VST3PluginEditorTestPeer;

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

    // Audio thread: copies the block's output changes into outTransfer and queues one drain.
    void pushOutputChanges();
    // Qt main thread (queued from pushOutputChanges): hands the changes to the controller.
    void drainOutputChanges();

    int32_t bufferChannels(bool input, int32_t bus) const {
        const int32_t count = input ? processData.numInputs : processData.numOutputs;
        const Steinberg::Vst::AudioBusBuffers* buses =
            input ? processData.inputs : processData.outputs;
        return buses && bus >= 0 && bus < count ? buses[bus].numChannels : 0;
    }
    float** busChannels(const Steinberg::Vst::AudioBusBuffers* buses, int32_t busCount,
                        int32_t bus);

    // The filter instance that created this effect (non-owning); its suspended flag is set
    // on bus-scan errors and during latency restarts.
    Vst3AudioData* owner = nullptr;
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
    VST3EditorWindow* editorWindow = nullptr;
    bool editorVisible = false;
    // Controller side -> audio thread (single producer, single consumer).
    Steinberg::Vst::ParameterChangeTransfer inTransfer;
    // Audio thread -> Qt main thread (single producer, single consumer).
    Steinberg::Vst::ParameterChangeTransfer outTransfer;
    // The block's input and output parameter changes (owned), created by load.
    Steinberg::IPtr<Steinberg::Vst::ParameterChanges> inParamChanges;
    Steinberg::IPtr<Steinberg::Vst::ParameterChanges> outParamChanges;
    // True while a main-thread drain of outTransfer is queued and has not started.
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
    // Set when the negotiation failed because the main bus kept another layout.
    bool hostLayoutRefused = false;
    // The instances that follow this one (linked mono instances), owned; empty otherwise.
    std::vector<std::unique_ptr<VST3Plugin>> linkedInstances;
};

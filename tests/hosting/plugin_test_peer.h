#pragma once
// Looks inside a VST3Plugin where the effect cannot tell what the host did (ring sizes, the
// pending-drain flag, the arrangements asked for).
#include "hosting/vst3_component_holder.h"
#include "hosting/vst3_plugin.h"

class VST3PluginTestPeer {
  public:
    static VST3ComponentHolder* handler(VST3Plugin& plugin) {
        return plugin.componentHandler.get();
    }
    static Steinberg::int32 inCapacity(VST3Plugin& plugin) { return plugin.inSlots.size(); }
    static Steinberg::int32 outCapacity(VST3Plugin& plugin) {
        return plugin.outTransfer.getMaxParameters();
    }
    static bool drainPending(VST3Plugin& plugin) { return plugin.outDrainPending.load(); }
    static const std::vector<Steinberg::Vst::SpeakerArrangement>&
    inputArrangements(VST3Plugin& plugin) {
        return plugin.inputArrangements;
    }
    static Steinberg::Vst::IAudioProcessor* processor(VST3Plugin& plugin) {
        return plugin.processor;
    }
    static Steinberg::Vst::HostProcessData& processData(VST3Plugin& plugin) {
        return plugin.processData;
    }
    // Hands the instance an editor view and window, as openEditor would leave them.
    static void giveEditor(VST3Plugin& plugin, Steinberg::IPlugView* view,
                           std::unique_ptr<PluginEditorWindow> window) {
        plugin.ownedEditorView = Steinberg::owned(view); // takes over the caller's reference
        plugin.editorWindow = std::move(window);
        plugin.editorVisible = true;
    }
    // Hands the instance an editor view alone, as createEditorView would.
    static void giveView(VST3Plugin& plugin, Steinberg::IPlugView* view) {
        plugin.ownedEditorView = Steinberg::owned(view); // takes over the caller's reference
    }
    static bool editorVisible(VST3Plugin& plugin) { return plugin.editorVisible; }
    static Steinberg::Vst::ParameterChanges* outParamChanges(VST3Plugin& plugin) {
        return plugin.outParamChanges.get();
    }
};

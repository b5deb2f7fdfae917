#pragma once
// The component handler of one hosted effect: registered with its edit controller, it carries
// the controller's parameter edits to the processor (through the plug-in's parameter value
// slots) and answers its restart requests.
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>

class VST3Plugin;

class VST3ComponentHolder : public Steinberg::Vst::IComponentHandler,
                            public Steinberg::Vst::IUnitHandler {
  public:
    // Settings thread (VST3Plugin constructor).
    explicit VST3ComponentHolder(VST3Plugin* plugin);
    virtual ~VST3ComponentHolder();

    VST3ComponentHolder(const VST3ComponentHolder&) = delete;
    VST3ComponentHolder& operator=(const VST3ComponentHolder&) = delete;

    // Any thread. FUnknown/IComponentHandler and IUnitHandler only; no reference is added.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // Any thread; always 1000: the owning VST3Plugin governs this object's lifetime.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

    // The effect's controller thread (in practice the main thread). An edit's value reaches
    // the processor with the next block, however many edits come before it.
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    // Any thread the effect calls from. Latency changes restart the component in place;
    // parameter-value changes queue every parameter's current value for the next block. Both
    // run later on the main thread (VST3Plugin::queueRestart); kResultOk means "queued".
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    // The effect's controller thread; nothing to do.
    Steinberg::tresult PLUGIN_API notifyUnitSelection(Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API notifyProgramListChange(Steinberg::Vst::ProgramListID listId,
                                                          Steinberg::int32 programIndex) override;

  private:
    // The owning plug-in (non-owning; it outlives this object).
    VST3Plugin* plugin = nullptr;
};

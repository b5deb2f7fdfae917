#pragma once
// An editor view for the hosting tests that answers every call with success and is reference
// counted like an effect's view: the plug-in that is given it releases it, and the last
// release deletes it. Tests derive from it to change an answer or record a call.
#include <pluginterfaces/gui/iplugview.h>

class FakePlugView : public Steinberg::IPlugView {
  public:
    using tresult = Steinberg::tresult;

    tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString) override {
        return Steinberg::kResultTrue;
    }
    tresult PLUGIN_API attached(void*, Steinberg::FIDString) override {
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API removed() override { return Steinberg::kResultOk; }
    tresult PLUGIN_API onWheel(float) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API onKeyDown(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API onKeyUp(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API getSize(Steinberg::ViewRect*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API onSize(Steinberg::ViewRect*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API onFocus(Steinberg::TBool) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API setFrame(Steinberg::IPlugFrame*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API canResize() override { return Steinberg::kResultFalse; }
    tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect*) override {
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override {
        if (--references > 0)
            return references;
        beforeDeletion();
        delete this;
        return 0;
    }
    virtual ~FakePlugView() = default;

  protected:
    // Runs once the last reference is gone, just before the view deletes itself.
    virtual void beforeDeletion() {}

  private:
    Steinberg::uint32 references = 1;
};

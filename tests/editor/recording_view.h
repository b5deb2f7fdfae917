#pragma once
// An IPlugView that records what the host does to it and answers as configured: resizable or
// not, a size it can or cannot tell, a size constraint, and whether it accepts attaching.
// Not reference-counted: the test owns it and keeps it alive longer than any window or plug-in
// that borrows it.
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};
inline std::ostream& operator<<(std::ostream& os, const Size& s) {
    return os << s.width << "x" << s.height;
}

class RecordingView : public Steinberg::IPlugView, public Steinberg::IPlugViewContentScaleSupport {
  public:
    using tresult = Steinberg::tresult;

    // How the view answers.
    bool resizable = true;
    bool sizeKnown = true; // getSize answers kResultOk with `size`
    Size size{400, 300};
    tresult attachResult = Steinberg::kResultOk;
    bool scaleSupport = true;
    // Narrows a rectangle offered to checkSizeConstraint (none: accepts every size).
    std::function<void(Steinberg::ViewRect&)> constrain;
    // Runs inside onSize, after the call was recorded.
    std::function<void()> duringOnSize;
    // Runs inside removed(), after the call was recorded.
    std::function<void()> duringRemoved;

    // What the host did, in order.
    std::vector<std::string> calls;
    std::vector<Size> onSizes;
    std::vector<Size> constraintOffers;
    std::vector<float> scaleFactors;
    Steinberg::IPlugFrame* frame = nullptr;
    void* parent = nullptr;
    std::string platformType;

    tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override {
        return std::string(type) == Steinberg::kPlatformTypeX11EmbedWindowID
                   ? Steinberg::kResultTrue
                   : Steinberg::kResultFalse;
    }
    tresult PLUGIN_API attached(void* parentWindow, Steinberg::FIDString type) override {
        calls.push_back("attached");
        parent = parentWindow;
        platformType = type != nullptr ? type : "";
        return attachResult;
    }
    tresult PLUGIN_API removed() override {
        calls.push_back("removed");
        if (duringRemoved)
            duringRemoved();
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API onWheel(float) override { return Steinberg::kResultFalse; }
    tresult PLUGIN_API onKeyDown(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
        return Steinberg::kResultFalse;
    }
    tresult PLUGIN_API onKeyUp(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
        return Steinberg::kResultFalse;
    }
    tresult PLUGIN_API getSize(Steinberg::ViewRect* rect) override {
        calls.push_back("getSize");
        if (!sizeKnown || rect == nullptr)
            return Steinberg::kResultFalse;
        *rect = Steinberg::ViewRect(0, 0, size.width, size.height);
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API onSize(Steinberg::ViewRect* rect) override {
        calls.push_back("onSize");
        onSizes.push_back({rect->getWidth(), rect->getHeight()});
        if (duringOnSize)
            duringOnSize();
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API onFocus(Steinberg::TBool) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* newFrame) override {
        calls.push_back(newFrame != nullptr ? "setFrame" : "setFrame(null)");
        frame = newFrame;
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API canResize() override {
        return resizable ? Steinberg::kResultTrue : Steinberg::kResultFalse;
    }
    tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override {
        constraintOffers.push_back({rect->getWidth(), rect->getHeight()});
        if (constrain)
            constrain(*rect);
        return Steinberg::kResultTrue;
    }
    tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override {
        scaleFactors.push_back(factor);
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (iidEqual(iid, Steinberg::FUnknown::iid) || iidEqual(iid, Steinberg::IPlugView::iid)) {
            *obj = static_cast<Steinberg::IPlugView*>(this);
            return Steinberg::kResultOk;
        }
        if (scaleSupport && iidEqual(iid, Steinberg::IPlugViewContentScaleSupport::iid)) {
            *obj = static_cast<Steinberg::IPlugViewContentScaleSupport*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    int count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }
};

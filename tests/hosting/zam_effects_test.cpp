// Every third-party effect installed from the Debian zam-plugins package: load at a layout it
// accepts, process a sine, get finite output (changed where the effect is not neutral at its
// defaults), and round-trip its state.
#include "bundle_class_id.h"
#include "filter/vst3_audio_data.h"
#include "hosting/speaker_arrangement.h"
#include "hosting/vst3_plugin.h"
#include "log_capture.h"
#include "sdk/orvane/class_id_text.h"
#include "tavlo/presets/state_hex.h"

#include <public.sdk/source/vst/hosting/module.h>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <memory>
#include <string>

namespace {

const std::string kZamFolder = "/usr/lib/vst3";

// What an effect does to a loud sine at its default settings.
enum class AtDefaults {
    Changes, // any change beyond rounding
    Neutral, // leaves the sine as it is until a control is moved
    // The convolution effects fall back to passing audio through when their convolution engine
    // cannot start (it wants real-time threads, which a sandbox may refuse); either is fine.
    Either,
};

struct ZamEffect {
    const char* bundle;
    tavlo_speaker_layout layout; // mono for the single-channel effects
    AtDefaults atDefaults;
    // ZamAutoSat has no parameters: its state is one terminator byte, which its own setState
    // refuses as empty.
    bool acceptsOwnState = true;
};
void PrintTo(const ZamEffect& e, std::ostream* os) {
    *os << e.bundle;
}

// Keeps the bundle's code mapped for the rest of the test run. The convolution effects leave
// memory behind when their engine cannot start; with their image still mapped that memory stays
// reachable from their globals, so the leak checker of sanitizer builds does not blame the host
// for an unloaded module's allocations.
void keepImageMapped(const std::string& bundlePath, const std::string& name) {
    dlopen((bundlePath + "/Contents/x86_64-linux/" + name + ".so").c_str(), RTLD_LAZY | RTLD_LOCAL);
}

class ZamEffects : public ::testing::TestWithParam<ZamEffect> {};

TEST_P(ZamEffects, ProcessesASineAndRoundTripsItsState) {
    const ZamEffect& effect = GetParam();
    const std::string path = kZamFolder + "/" + effect.bundle + ".vst3";
    keepImageMapped(path, effect.bundle);
    const std::string classId = audioClassId(path);
    ASSERT_FALSE(classId.empty()) << path;

    constexpr int32_t frames = 480;
    const int channels = effect.layout == TAVLO_SPEAKERS_MONO ? 1 : 2;
    Vst3AudioData owner;
    owner.state = FilterState::running;
    // The filter's deleter: destruction is deferred to the main thread.
    std::unique_ptr<VST3Plugin, void (*)(VST3Plugin*)> plugin(
        new VST3Plugin(&owner), [](VST3Plugin* p) {
            p->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
    ASSERT_TRUE(plugin->load(classId, path, 48000, frames, speakerArrangementFor(effect.layout)));
    EXPECT_EQ(owner.state, FilterState::running);
    ASSERT_TRUE(plugin->hasMainOutput());
    plugin->startProcessing();

    // Every zam effect brings an editor that embeds into an X11 window.
    plugin->createEditorView();
    ASSERT_NE(plugin->editorView(), nullptr);
    EXPECT_EQ(plugin->editorView()->isPlatformTypeSupported("X11EmbedWindowID"),
              Steinberg::kResultTrue);

    float** in = plugin->mainInputChannels();
    float** out = plugin->mainOutputChannels();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    double largestChange = 0;
    bool finite = true;
    int64_t sample = 0;
    for (int block = 0; block < 100; ++block) {
        for (int i = 0; i < frames; ++i, ++sample) {
            const float value = 0.9f * std::sin(2.0 * M_PI * 440.0 * double(sample) / 48000.0);
            for (int c = 0; c < channels; ++c)
                if (in[c] != nullptr)
                    in[c][i] = value;
        }
        ASSERT_TRUE(plugin->processBlock(frames)) << "block " << block;
        for (int c = 0; c < channels; ++c) {
            if (out[c] == nullptr || in[c] == nullptr)
                continue;
            for (int i = 0; i < frames; ++i) {
                finite = finite && std::isfinite(out[c][i]);
                largestChange = std::max(largestChange, std::fabs(double(out[c][i] - in[c][i])));
            }
        }
        QCoreApplication::processEvents(); // output parameter drains
    }
    EXPECT_TRUE(finite);
    if (effect.atDefaults == AtDefaults::Neutral) {
        EXPECT_LT(largestChange, 1e-3);
    } else if (effect.atDefaults == AtDefaults::Changes) {
        EXPECT_GT(largestChange, 1e-3);
    }

    std::vector<uint8_t> component, controller;
    ASSERT_TRUE(plugin->getState(component, controller));
    const std::string text = encodeStateHex(component);
    if (!effect.acceptsOwnState) {
        EXPECT_FALSE(plugin->setState(decodeStateHex(text), controller));
        EXPECT_TRUE(plugin->processBlock(frames)) << "a refused state changes nothing";
        return;
    }
    ASSERT_TRUE(plugin->setState(decodeStateHex(text), controller));
    std::vector<uint8_t> componentAgain, controllerAgain;
    ASSERT_TRUE(plugin->getState(componentAgain, controllerAgain));
    EXPECT_EQ(componentAgain, component);
    EXPECT_EQ(controllerAgain, controller);
}

using ZamPlugin = std::unique_ptr<VST3Plugin, void (*)(VST3Plugin*)>;

// Loaded and processing at `layout`, destroyed the way the filter does it (on the main thread).
// The class id is read before: audioClassId loads and unloads the bundle on its own, which a
// live instance of it does not survive.
ZamPlugin loadZam(Vst3AudioData& owner, const std::string& path, const std::string& classId,
                  tavlo_speaker_layout layout) {
    ZamPlugin plugin(new VST3Plugin(&owner), [](VST3Plugin* p) {
        p->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    if (!plugin->load(classId, path, 48000, 480, speakerArrangementFor(layout)))
        return ZamPlugin(nullptr, plugin.get_deleter());
    plugin->startProcessing();
    return plugin;
}

// A knob turned on a stopped source, then the scene saved: the saved state holds the new
// value, so that a new instance restored from it shows it (the edit had not reached the
// processor, whose state is what the effect saves).
TEST(ZamEffectState, AnEditNoBlockCarriedIsInTheSavedState) {
    const std::string path = kZamFolder + "/ZamCompX2.vst3";
    keepImageMapped(path, "ZamCompX2");
    const std::string classId = audioClassId(path);
    Vst3AudioData owner, restoredOwner;
    ZamPlugin plugin = loadZam(owner, path, classId, TAVLO_SPEAKERS_STEREO);
    ASSERT_TRUE(plugin);
    Steinberg::Vst::IEditController* controller = plugin->editController();
    // The first plain control (the effect lists hidden ones and a program list first).
    Steinberg::Vst::ParameterInfo info{};
    for (int32_t index = 0; index < controller->getParameterCount(); ++index) {
        ASSERT_EQ(controller->getParameterInfo(index, info), Steinberg::kResultOk);
        if (info.flags == Steinberg::Vst::ParameterInfo::kCanAutomate)
            break;
    }
    ASSERT_EQ(info.flags, Steinberg::Vst::ParameterInfo::kCanAutomate);
    const double edited = info.defaultNormalizedValue < 0.5 ? 0.9 : 0.1;
    ASSERT_TRUE(plugin->editParameter(info.id, edited));

    std::vector<uint8_t> component, controllerState;
    ASSERT_TRUE(plugin->getState(component, controllerState));
    ZamPlugin restored = loadZam(restoredOwner, path, classId, TAVLO_SPEAKERS_STEREO);
    ASSERT_TRUE(restored);
    ASSERT_TRUE(restored->setState(component, controllerState));
    EXPECT_NEAR(restored->editController()->getParamNormalized(info.id), edited, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Installed, ZamEffects,
    ::testing::Values(ZamEffect{"ZaMaximX2", TAVLO_SPEAKERS_STEREO, AtDefaults::Changes},
                      ZamEffect{"ZaMultiComp", TAVLO_SPEAKERS_MONO, AtDefaults::Neutral},
                      ZamEffect{"ZaMultiCompX2", TAVLO_SPEAKERS_STEREO, AtDefaults::Neutral},
                      ZamEffect{"ZamAutoSat", TAVLO_SPEAKERS_MONO, AtDefaults::Changes, false},
                      ZamEffect{"ZamComp", TAVLO_SPEAKERS_MONO, AtDefaults::Neutral},
                      ZamEffect{"ZamCompX2", TAVLO_SPEAKERS_STEREO, AtDefaults::Neutral},
                      ZamEffect{"ZamDelay", TAVLO_SPEAKERS_MONO, AtDefaults::Changes},
                      ZamEffect{"ZamDynamicEQ", TAVLO_SPEAKERS_MONO, AtDefaults::Neutral},
                      ZamEffect{"ZamEQ2", TAVLO_SPEAKERS_MONO, AtDefaults::Neutral},
                      ZamEffect{"ZamGEQ31", TAVLO_SPEAKERS_MONO, AtDefaults::Neutral},
                      ZamEffect{"ZamGate", TAVLO_SPEAKERS_MONO, AtDefaults::Changes},
                      ZamEffect{"ZamGateX2", TAVLO_SPEAKERS_STEREO, AtDefaults::Changes},
                      ZamEffect{"ZamGrains", TAVLO_SPEAKERS_MONO, AtDefaults::Changes},
                      ZamEffect{"ZamHeadX2", TAVLO_SPEAKERS_STEREO, AtDefaults::Either},
                      ZamEffect{"ZamPhono", TAVLO_SPEAKERS_MONO, AtDefaults::Changes},
                      ZamEffect{"ZamTube", TAVLO_SPEAKERS_MONO, AtDefaults::Changes},
                      ZamEffect{"ZamVerb", TAVLO_SPEAKERS_STEREO, AtDefaults::Either}),
    [](const ::testing::TestParamInfo<ZamEffect>& paramInfo) {
        return std::string(paramInfo.param.bundle);
    });

} // namespace

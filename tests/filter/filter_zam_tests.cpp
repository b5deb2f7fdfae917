// Every installed zam effect on a stereo track does audible work: the mono ones as linked
// mono instances, the convolution ones in their fixed block. For the effects that are neutral
// at their defaults one control is moved first (through the host's parameter path).
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <dlfcn.h>
#include <filesystem>

#include "bundle_class_id.h"
#include "filter_harness.h"
#include "hosting/vst3_plugin.h"

using namespace filtertest;

namespace {

const std::string kZamFolder = "/usr/lib/vst3";

struct ZamCase {
    const char* bundle;
    int instances;             // 2: runs as linked mono instances on the stereo track
    int32_t paramId = -1;      // a control to move first, or -1
    double paramValue = 0;     // its normalized value
    int32_t blockFrames = 480; // the block length the filter runs the effect in
};
void PrintTo(const ZamCase& c, std::ostream* os) {
    *os << c.bundle;
}

class ZamOnStereo : public testing::TestWithParam<ZamCase> {};

TEST_P(ZamOnStereo, ChangesBothChannelsOfASine) {
    const ZamCase& c = GetParam();
    const std::string path = kZamFolder + "/" + c.bundle + ".vst3";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "zam-plugins not installed";
    // Kept mapped for the rest of the run: the convolution effects leave memory behind that
    // stays reachable from their globals only while their image is mapped (sanitizer builds'
    // leak checker would otherwise blame the host).
    dlopen((path + "/Contents/x86_64-linux/" + c.bundle + ".so").c_str(), RTLD_LAZY | RTLD_LOCAL);
    Filter filter(makeSettings({{"vst3_plugin", audioClassId(path)}, {"vst3_path", path}}));
    std::shared_ptr<VST3Plugin> effect = std::atomic_load(&filter.record->plugin);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->instanceCount(), c.instances);
    EXPECT_EQ(effect->blockFrames(), c.blockFrames);
    // Returned packets are stamped earlier by one block.
    const uint64_t offsetNs =
        c.blockFrames == 480 ? 10000000ull : uint64_t(c.blockFrames) * 1000000000ull / 48000;
    if (c.paramId >= 0)
        effect->setParameterNormalized(Steinberg::Vst::ParamID(c.paramId), c.paramValue);

    constexpr uint32_t frames = 480;
    // Timestamp and mono signal of each packet not yet returned.
    std::deque<std::pair<uint64_t, std::vector<float>>> sent;
    double largestChange[2] = {0, 0};
    bool finite = true;
    uint64_t sample = 0;
    uint64_t clock = 5000000000ull;
    std::vector<float> planes[2];
    for (int packet = 0; packet < 200; ++packet) {
        std::vector<float> signal(frames);
        for (uint32_t i = 0; i < frames; ++i, ++sample)
            signal[i] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(sample) / 48000.0));
        sent.emplace_back(clock, signal);
        tavlo_audio_data in{};
        for (int ch = 0; ch < 2; ++ch) {
            planes[ch] = signal;
            in.data[ch] = reinterpret_cast<uint8_t*>(planes[ch].data());
        }
        in.frames = frames;
        in.timestamp = clock;
        clock += 10000000ull;
        tavlo_audio_data* out = vst3FilterAudio(filter.record, &in);
        QCoreApplication::processEvents(); // output parameter drains
        if (!out)
            continue;
        const std::vector<float> original = sent.front().second;
        EXPECT_EQ(out->timestamp, sent.front().first - offsetNs);
        sent.pop_front();
        for (int ch = 0; ch < 2; ++ch) {
            const float* plane = reinterpret_cast<const float*>(out->data[ch]);
            for (uint32_t i = 0; i < frames; ++i) {
                finite = finite && std::isfinite(plane[i]);
                largestChange[ch] =
                    std::max(largestChange[ch], std::fabs(double(plane[i]) - original[i]));
            }
        }
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(largestChange[0], 1e-2) << "left";
    EXPECT_GT(largestChange[1], 1e-2) << "right";
}

INSTANTIATE_TEST_SUITE_P(
    Installed, ZamOnStereo,
    testing::Values(ZamCase{"ZaMaximX2", 1}, ZamCase{"ZaMultiComp", 2, 29, 1.0}, // master trim
                    ZamCase{"ZaMultiCompX2", 1, 30, 1.0},                        // master trim
                    ZamCase{"ZamAutoSat", 2}, ZamCase{"ZamComp", 2, 8, 0.5},     // makeup
                    ZamCase{"ZamCompX2", 1, 8, 0.5},                             // makeup
                    ZamCase{"ZamDelay", 2}, ZamCase{"ZamDynamicEQ", 2, 7, 0.0},  // threshold
                    ZamCase{"ZamEQ2", 2, 13, 1.0},                               // master gain
                    ZamCase{"ZamGEQ31", 2, 3, 1.0},                              // master gain
                    ZamCase{"ZamGate", 2}, ZamCase{"ZamGateX2", 1}, ZamCase{"ZamGrains", 2},
                    ZamCase{"ZamHeadX2", 1, -1, 0, 1024}, ZamCase{"ZamPhono", 2},
                    ZamCase{"ZamTube", 2}, ZamCase{"ZamVerb", 1, -1, 0, 1024}),
    [](const testing::TestParamInfo<ZamCase>& paramInfo) {
        return std::string(paramInfo.param.bundle);
    });

} // namespace

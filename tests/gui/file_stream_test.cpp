// A file source streamed for live playback: the audio thread's frames are the file's frames
// at the positions it asks for, across the held start, the ring, loops and seeks, while the
// read-ahead thread decodes (also under ThreadSanitizer).
#include <gtest/gtest.h>

#include <chrono>
#include <sndfile.h>
#include <thread>
#include <vector>

#include <tavlo/source.h>

#include "app_thread.h"
#include "gui/file_stream.h"
#include "gui/live_player.h"
#include "temp_dir.h"
#include "test_sources.h"

namespace {
constexpr uint32_t rate = 48000;
constexpr uint32_t channels = 2;
constexpr uint32_t periodFrames = 480;
constexpr size_t fileFrames = size_t(rate) * 9; // longer than the held start and the ring

// Each frame tells where it is: exact in float, never zero.
float valueAt(size_t frame, size_t channel) {
    const float value = float(frame % 8192 + 1) / 16384.0f;
    return channel == 0 ? value : -value;
}

void writeMarkedFile(const std::string& path) {
    SF_INFO info{};
    info.samplerate = int(rate);
    info.channels = int(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> interleaved(fileFrames * channels);
    for (size_t f = 0; f < fileFrames; ++f)
        for (size_t c = 0; c < channels; ++c)
            interleaved[f * channels + c] = valueAt(f, c);
    ASSERT_EQ(sf_writef_float(file, interleaved.data(), sf_count_t(fileFrames)),
              sf_count_t(fileFrames));
    sf_close(file);
}

class StreamedPlayback : public ::testing::Test {
  protected:
    void SetUp() override {
        setCurrentAppThread(AppThread::Main);
        registerTestInputTypes();
        writeMarkedFile(dir / "marked.wav");
        std::string error;
        stream = FileStream::open(dir / "marked.wav", rate, TAVLO_SPEAKERS_STEREO, error);
        ASSERT_NE(stream, nullptr) << error;
        source = tavlo_source_create("test_input", "input", nullptr);
    }
    void TearDown() override { tavlo_source_release(source); }

    // Renders one period (no filter: the mix is the file) and counts the frames that are
    // the file's at the player's position, and those that are wrong (neither that nor
    // silence, which a read-ahead still on its way may leave).
    void renderAndCheck(LivePlayer& player) {
        size_t position = player.position();
        if (position >= player.length())
            position = 0; // the loop starts over in this period
        std::vector<float> out(size_t(periodFrames) * channels);
        player.render(out.data(), periodFrames);
        for (size_t f = 0; f < periodFrames; ++f) {
            const size_t at = position + f;
            const bool silent = out[f * channels] == 0.0f && out[f * channels + 1] == 0.0f;
            const bool right = at < fileFrames && out[f * channels] == valueAt(at, 0) &&
                               out[f * channels + 1] == valueAt(at, 1);
            if (right)
                ++rightFrames;
            else if (!silent)
                ++wrongFrames;
        }
    }

    TempDir dir;
    std::shared_ptr<FileStream> stream;
    tavlo_source_t* source = nullptr;
    size_t rightFrames = 0;
    size_t wrongFrames = 0;
};

TEST_F(StreamedPlayback, PlaysTheFileAcrossLoopsAndSeeksWithNoWrongFrame) {
    ASSERT_EQ(stream->frames(), fileFrames);
    ASSERT_EQ(stream->channelCount(), channels);
    LivePlayer player(rate, channels);
    player.addTrack(source, stream);
    ASSERT_EQ(player.length(), fileFrames);
    player.setLoop(true);
    player.play();
    // Twice through the file at about four times real time, with a seek in each round.
    const size_t periods = 2 * fileFrames / periodFrames;
    for (size_t i = 0; i < periods; ++i) {
        if (i % (periods / 2) == periods / 4)
            player.seek(size_t(rate) * 6 + 4800); // into the ring's part, far ahead
        renderAndCheck(player);
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
    player.stop();
    EXPECT_EQ(wrongFrames, 0u);
    // The held start never starves; the ring only for a while after each seek (generous
    // for a slow machine: most of the audio must have come through).
    EXPECT_GT(rightFrames, periods * periodFrames / 2);
    EXPECT_LT(stream->starvedFrames(), periods * periodFrames / 2);
}

TEST_F(StreamedPlayback, AStoppedStreamKeepsItsStartAndResumesWhereItStood) {
    LivePlayer player(rate, channels);
    player.addTrack(source, stream);
    player.play();
    renderAndCheck(player); // the held start: there at once
    EXPECT_EQ(rightFrames, periodFrames);
    player.pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    player.play();
    renderAndCheck(player);
    EXPECT_EQ(rightFrames, 2 * periodFrames);
    EXPECT_EQ(wrongFrames, 0u);
}

TEST(FileStreamOpen, AFileThatCannotBeReadGivesAReason) {
    std::string error;
    EXPECT_EQ(FileStream::open("no-such-file.wav", rate, TAVLO_SPEAKERS_STEREO, error), nullptr);
    EXPECT_NE(error.find("no-such-file.wav"), std::string::npos) << error;
}
} // namespace

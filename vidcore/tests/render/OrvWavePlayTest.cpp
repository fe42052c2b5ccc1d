// The wave-out player: its ring of 15 buffers, done counting, volume and the
// sample gain, over the null device with the PCM teed to a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "os/OsLock.h"
#include "render/OrvWavePlay.h"

namespace {

const std::string g_tee = [] {
    std::string path = "/tmp/wave-tee-" + std::to_string(getpid()) + ".pcm";
    std::remove(path.c_str());
    setenv("SUITE_SOUND_TEE", path.c_str(), 1);
    setenv("SUITE_SOUND_DEVICE", "null", 1);
    return path;
}();

std::vector<int16_t> Tee(size_t samples) {
    std::vector<int16_t> s;
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(g_tee, std::ios::binary);
        std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        s.assign(b.size() / 2, 0);
        for (size_t k = 0; k < s.size(); ++k) s[k] = int16_t(uint8_t(b[2 * k]) | (uint8_t(b[2 * k + 1]) << 8));
        if (s.size() >= samples) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return s;
}

DECODED_AUDIO_INFO Format(uint16_t pcmLength) {
    DECODED_AUDIO_INFO f{};
    f.wFormatTag = 1;
    f.nChannels = 1;
    f.nSamplesPerSec = 48000;
    f.nAvgBytesPerSec = 96000;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    f.nPcmLength = pcmLength;
    return f;
}

struct Frame {
    int16_t* pcm;
};

class WavePlayTest : public ::testing::Test {
protected:
    WavePlayTest() { OS_InitLock(&owner); }
    ~WavePlayTest() override { OS_DeleteLock(&owner); }
    OS_CRITICAL_SECTION owner;
};

}  // namespace

TEST_F(WavePlayTest, OpenNeedsAnOwnerAndWriteAnOpenDevice) {
    COrvWavePlay orphan(nullptr, 0);
    auto f = Format(8);
    EXPECT_EQ(orphan.Open(&f), 0x8000000Du);
    COrvWavePlay w(&owner, 0);
    int16_t pcm[4] = {};
    Frame frame{pcm};
    EXPECT_EQ(w.Write(&frame), 0x80000005u);
    ASSERT_EQ(w.Open(&f), 0u);
    EXPECT_GE(COrvWavePlay::DeviceCount(), 1);
    EXPECT_LE(COrvWavePlay::DeviceCount(), 16);
    EXPECT_EQ(w.Write(&frame), 0u);
    // Blocks longer than the ring buffers cannot be played whole.
    auto big = Format(8194);
    ASSERT_EQ(w.Open(&big), 0u);
    std::vector<int16_t> large(4097);
    Frame bigFrame{large.data()};
    EXPECT_EQ(w.Write(&bigFrame), 0x80000008u);
}

TEST_F(WavePlayTest, SixteenthBlockFindsItsBufferStillQueued) {
    COrvWavePlay w(&owner, 0);
    auto f = Format(960);
    ASSERT_EQ(w.Open(&f), 0u);
    ASSERT_EQ(w.Pause(1), 0u);
    std::vector<int16_t> pcm(480, 100);
    Frame frame{pcm.data()};
    for (int i = 0; i < 15; ++i) ASSERT_EQ(w.Write(&frame), 0u) << i;
    EXPECT_EQ(w.Write(&frame), 0x8000000Cu);
    EXPECT_EQ(w.WriteCount(), 15u);
    // Played out, every buffer is counted done and can be written again.
    ASSERT_EQ(w.Pause(0), 0u);
    for (int i = 0; i < 500 && w.DoneCount() < 15; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(w.DoneCount(), 15u);
    EXPECT_EQ(w.Write(&frame), 0u);
    EXPECT_EQ(w.Reset(), 0u);
    EXPECT_EQ(w.WriteCount(), 0u);
}

TEST_F(WavePlayTest, GainWorksOnACopyAndSaturatesAtSixteenBits) {
    COrvWavePlay w(&owner, 0);
    auto f = Format(8);
    ASSERT_EQ(w.Open(&f), 0u);
    int16_t pcm[4] = {10000, -10000, 20000, 7};
    Frame frame{pcm};
    w.SetGain(2);
    ASSERT_EQ(w.Write(&frame), 0u);
    w.SetGain(-2);
    ASSERT_EQ(w.Write(&frame), 0u);
    w.SetGain(-100);
    ASSERT_EQ(w.Write(&frame), 0u);
    w.SetGain(0);
    ASSERT_EQ(w.Write(&frame), 0u);
    EXPECT_EQ(std::vector<int16_t>(pcm, pcm + 4), (std::vector<int16_t>{10000, -10000, 20000, 7}));
    auto out = Tee(16);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(out, (std::vector<int16_t>{20000, -20000, 32767, 14, -5000, 5000, -10000, -3, 0, 0, 0, 0, 10000,
                                         -10000, 20000, 7}));
}

TEST_F(WavePlayTest, VolumeGoesToBothChannels) {
    COrvWavePlay w(&owner, 0);
    uint16_t v = 0;
    EXPECT_EQ(w.SetVolume(0x8000), 0u);
    EXPECT_EQ(w.GetVolume(&v), 0u);
    EXPECT_EQ(v, 0x8000);
    auto f = Format(4);
    ASSERT_EQ(w.Open(&f), 0u);
    EXPECT_EQ(w.GetVolume(&v), 0u);
    EXPECT_EQ(v, 0x8000);
    int16_t pcm[2] = {10000, -10000};
    Frame frame{pcm};
    ASSERT_EQ(w.Write(&frame), 0u);
    auto out = Tee(2);
    EXPECT_EQ(out, (std::vector<int16_t>{5000, -5000}));
}

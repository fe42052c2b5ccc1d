// Soundout over the null device, with the PCM teed to a file: blocks play in
// order, scaled by volume and amplification, pause holds them, a full queue
// refuses more until it drains.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Soundout.h"

namespace {

// Set before the first output opens: the tee file is chosen once per process.
const std::string g_tee = [] {
    std::string path = "/tmp/soundout-tee-" + std::to_string(getpid()) + ".pcm";
    std::remove(path.c_str());
    setenv("SUITE_SOUND_TEE", path.c_str(), 1);
    setenv("SUITE_SOUND_DEVICE", "null", 1);
    return path;
}();

std::vector<uint8_t> ReadWholeTee() {
    std::ifstream in(g_tee, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The tee grows over every case a process runs; each case reads what came after its start.
size_t g_mark = 0;

std::vector<uint8_t> ReadTee() {
    auto all = ReadWholeTee();
    if (all.size() <= g_mark) return {};
    return std::vector<uint8_t>(all.begin() + long(g_mark), all.end());
}

// Waits (bounded) until the tee holds n bytes.
std::vector<uint8_t> WaitForTee(size_t n) {
    for (int i = 0; i < 500; ++i) {
        auto t = ReadTee();
        if (t.size() >= n) return t;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadTee();
}

SOUT_FORMAT Mono16(uint32_t rate) {
    SOUT_FORMAT f{};
    f.wFormatTag = 1;
    f.nChannels = 1;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = rate * 2;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    return f;
}

std::vector<uint8_t> Samples(std::initializer_list<int16_t> s) {
    std::vector<uint8_t> b;
    for (int16_t v : s) {
        b.push_back(uint8_t(v & 0xFF));
        b.push_back(uint8_t((v >> 8) & 0xFF));
    }
    return b;
}

struct Handle {
    SOUT_HANDLE h = nullptr;
    Handle() { EXPECT_EQ(SOUT_CreateHandle(&h, 0, 0), SOUT_OK); }
    ~Handle() { SOUT_DestroyHandle(&h); }
};

class Soundout : public ::testing::Test {
protected:
    void SetUp() override { g_mark = ReadWholeTee().size(); }
};

}  // namespace

TEST_F(Soundout, BlocksPlayInOrderAtFullVolume) {
    Handle s;
    uint32_t devices = 0, isNull = 7;
    EXPECT_EQ(SOUT_InputData(s.h, nullptr, 0), SOUT_ERR_STATE);
    SOUT_FORMAT f = Mono16(48000);
    ASSERT_EQ(SOUT_SetParam(s.h, &f, 0), SOUT_OK);
    EXPECT_EQ(SOUT_QueryDevice(&s.h, &devices, &isNull), SOUT_OK);
    EXPECT_EQ(devices, 1u);
    EXPECT_EQ(isNull, 1u);
    ASSERT_EQ(SOUT_Play(s.h), SOUT_OK);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 5; ++i) {
        auto b = Samples({int16_t(i), int16_t(-i), 1000, -32768, 32767});
        ASSERT_EQ(SOUT_InputData(s.h, b.data(), uint32_t(b.size())), SOUT_OK);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    EXPECT_EQ(WaitForTee(expected.size()), expected);
}

TEST_F(Soundout, VolumeAndAmplificationScaleAndSaturate) {
    Handle s;
    SOUT_FORMAT f = Mono16(48000);
    ASSERT_EQ(SOUT_SetParam(s.h, &f, 0), SOUT_OK);
    ASSERT_EQ(SOUT_SetVolume(s.h, 0x8000), SOUT_OK);
    uint16_t v = 0;
    EXPECT_EQ(SOUT_GetVolume(s.h, &v), SOUT_OK);
    EXPECT_EQ(v, 0x8000);
    ASSERT_EQ(SOUT_Play(s.h), SOUT_OK);
    auto half = Samples({10000, -10000, 1});
    ASSERT_EQ(SOUT_InputData(s.h, half.data(), uint32_t(half.size())), SOUT_OK);
    auto out = WaitForTee(6);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), Samples({5000, -5000, 0}));
    ASSERT_EQ(SOUT_SetVolume(s.h, 0xFFFF), SOUT_OK);
    ASSERT_EQ(SOUT_AdjustWaveAudio(s.h, 250), SOUT_OK);  // taken as 100: double
    auto loud = Samples({20000, -20000, 300});
    ASSERT_EQ(SOUT_InputData(s.h, loud.data(), uint32_t(loud.size())), SOUT_OK);
    out = WaitForTee(12);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 6, out.begin() + 12), Samples({32767, -32768, 600}));
}

TEST_F(Soundout, PausedQueueFillsThenRefusesUntilPlayed) {
    Handle s;
    SOUT_FORMAT f = Mono16(8000);  // 16000 bytes a second: 400 ms is 6400 bytes
    ASSERT_EQ(SOUT_SetParam(s.h, &f, 0), SOUT_OK);
    std::vector<uint8_t> block(1600, 0);  // 50 ms
    int accepted = 0;
    while (accepted < 100 && SOUT_InputData(s.h, block.data(), uint32_t(block.size())) == SOUT_OK) ++accepted;
    EXPECT_EQ(accepted, 4);
    EXPECT_EQ(SOUT_InputData(s.h, block.data(), uint32_t(block.size())), SOUT_ERR_BUSY);
    // Nothing plays while stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(ReadTee().empty());
    ASSERT_EQ(SOUT_Play(s.h), SOUT_OK);
    bool taken = false;
    for (int i = 0; i < 200 && !taken; ++i) {
        taken = SOUT_InputData(s.h, block.data(), uint32_t(block.size())) == SOUT_OK;
        if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(taken);
    // Emptying drops what waits; stopping again keeps the rest from playing.
    EXPECT_EQ(SOUT_Stop(s.h), SOUT_OK);
    EXPECT_EQ(SOUT_EmptyBuffer(s.h), SOUT_OK);
    size_t before = WaitForTee(1600).size();
    ASSERT_EQ(SOUT_InputData(s.h, block.data(), uint32_t(block.size())), SOUT_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_LE(ReadTee().size(), before + 1600);
}

TEST_F(Soundout, BadArgumentsAndFormatsAreRefused) {
    EXPECT_EQ(SOUT_CreateHandle(nullptr, 0, 0), SOUT_ERR_PARAM);
    EXPECT_EQ(SOUT_Play(nullptr), SOUT_ERR_PARAM);
    EXPECT_EQ(SOUT_DestroyHandle(nullptr), SOUT_ERR_PARAM);
    Handle s;
    EXPECT_EQ(SOUT_Play(s.h), SOUT_ERR_STATE);
    EXPECT_EQ(SOUT_SetParam(s.h, nullptr, 0), SOUT_ERR_PARAM);
    SOUT_FORMAT f = Mono16(8000);
    f.wBitsPerSample = 24;
    EXPECT_EQ(SOUT_SetParam(s.h, &f, 0), SOUT_ERR_PARAM);
    f = Mono16(0);
    EXPECT_EQ(SOUT_SetParam(s.h, &f, 0), SOUT_ERR_DEVICE);
    f = Mono16(8000);
    f.wFormatTag = 2;
    EXPECT_EQ(SOUT_SetParam(s.h, &f, 0), SOUT_ERR_PARAM);
    uint16_t v;
    EXPECT_EQ(SOUT_GetVolume(s.h, nullptr), SOUT_ERR_PARAM);
    EXPECT_EQ(SOUT_GetVolume(s.h, &v), SOUT_OK);
    EXPECT_EQ(v, 0xFFFF);
}

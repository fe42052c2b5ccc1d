// The sound output: its opening sequence, its 15-block queue, handing blocks
// to Soundout and the errors it answers, over a recording Soundout.
#include <gtest/gtest.h>

#include <vector>

#include "FakeSoundout.h"
#include "decoder/DecodedAudioInfo.h"
#include "render/AudioPlay.h"

namespace {

using Log = std::vector<std::string>;

DECODED_AUDIO_INFO Info(uint32_t rate, uint16_t pcmLength, uint32_t time = 0) {
    DECODED_AUDIO_INFO i{};
    i.wFormatTag = 1;
    i.nChannels = 1;
    i.nSamplesPerSec = rate;
    i.nAvgBytesPerSec = rate * 2;
    i.nBlockAlign = 2;
    i.wBitsPerSample = 16;
    i.nPcmLength = pcmLength;
    i.nTimeStamp = time;
    return i;
}

class AudioPlayTest : public ::testing::Test {
protected:
    void SetUp() override { FakeSoundout::Get().Clear(); }
    FakeSoundout& sout = FakeSoundout::Get();
    std::vector<uint8_t> block = std::vector<uint8_t>(320, 7);
};

}  // namespace

TEST_F(AudioPlayTest, FirstBlockOpensTheDeviceInItsFormat) {
    CAudioPlay a(nullptr, 1, HWND(0x55), 3);
    auto info = Info(8000, 320);
    EXPECT_EQ(a.InputData(block.data(), 320, &info), 0u);
    EXPECT_EQ(sout.log, (Log{"Create(0)", "Query", "SetParam(1,1,8000,16000,2,16,320)", "Play", "SetVolume(32767)"}));
    uint32_t filled = 0;
    EXPECT_EQ(a.GetBufferValue(5, &filled), 0u);
    EXPECT_EQ(filled, 1u);
    // Only the first block opens; the next one is queued as it is.
    sout.log.clear();
    EXPECT_EQ(a.InputData(block.data(), 320, &info), 0u);
    EXPECT_TRUE(sout.log.empty());
}

TEST_F(AudioPlayTest, EngineChoosesTheCreationValue) {
    CAudioPlay two(nullptr, 1, HWND(0x55), 0);
    EXPECT_EQ(two.SetAudioEngine(2), 0u);
    auto info = Info(8000, 320);
    EXPECT_EQ(two.InputData(block.data(), 320, &info), 0u);
    EXPECT_EQ(sout.log.front(), "Create(85)");
    // Changing the engine while the device is open is refused.
    EXPECT_EQ(two.SetAudioEngine(1), 0x80000005u);

    CAudioPlay bad(nullptr, 1, HWND(0), 0);
    bad.SetAudioEngine(7);
    EXPECT_EQ(bad.InputData(block.data(), 320, &info), 0x80000008u);
    EXPECT_EQ(bad.InputData(nullptr, 320, &info), 0x80000008u);
}

TEST_F(AudioPlayTest, FailedOpeningIsTriedAgainWholeWithTheNextBlock) {
    CAudioPlay a(nullptr, 1, HWND(0), 0);
    auto info = Info(8000, 320);
    sout.failSetParam = 1;
    EXPECT_EQ(a.InputData(block.data(), 320, &info), 0x8000000Cu);
    int32_t queued = -1, free = -1;
    EXPECT_EQ(a.GetQueueCounts(&queued, &free), 0x8000000Du);
    sout.failSetParam = 0;
    sout.log.clear();
    EXPECT_EQ(a.InputData(block.data(), 320, &info), 0u);
    EXPECT_EQ(sout.log, (Log{"Destroy", "Create(0)", "Query", "SetParam(1,1,8000,16000,2,16,320)", "Play",
                             "SetVolume(32767)"}));
}

TEST_F(AudioPlayTest, RestartSoundReopensWithTheNextBlocksFormat) {
    CAudioPlay a(nullptr, 1, HWND(0), 0);
    auto narrow = Info(8000, 320), wide = Info(16000, 640);
    ASSERT_EQ(a.InputData(block.data(), 320, &narrow), 0u);
    EXPECT_EQ(a.RestartSound(), 0u);
    sout.log.clear();
    std::vector<uint8_t> big(640, 1);
    ASSERT_EQ(a.InputData(big.data(), 640, &wide), 0u);
    EXPECT_EQ(sout.log, (Log{"Destroy", "Create(0)", "Query", "SetParam(1,1,16000,32000,2,16,640)", "Play",
                             "SetVolume(32767)"}));
}

TEST_F(AudioPlayTest, QueueHoldsFifteenBlocksWhateverTheBufferValue) {
    CAudioPlay a(nullptr, 1, HWND(0), 0);
    EXPECT_EQ(a.SetBufferValue(4, 100), 0u);
    EXPECT_EQ(a.SetBufferValue(2, 100), 0x80000008u);
    auto info = Info(8000, 320);
    int accepted = 0;
    uint32_t r = 0;
    for (int i = 0; i < 40 && (r = a.InputData(block.data(), 320, &info)) == 0; ++i) ++accepted;
    EXPECT_EQ(accepted, 15);
    EXPECT_EQ(r, 0x80000007u);
    uint32_t nodes = 0;
    EXPECT_EQ(a.GetBufferValue(5, &nodes), 0u);
    EXPECT_EQ(nodes, 15u);
    EXPECT_EQ(a.GetBufferValue(9, &nodes), 0x80000008u);
    // Emptying the queue empties Soundout's as well.
    sout.log.clear();
    EXPECT_EQ(a.ResetBuffer(4), 0u);
    EXPECT_EQ(sout.log, (Log{"Empty"}));
    EXPECT_EQ(a.GetBufferValue(5, &nodes), 0u);
    EXPECT_EQ(nodes, 0u);
}

TEST_F(AudioPlayTest, RefusedBlocksStayForTheNextRender) {
    CAudioPlay a(nullptr, 1, HWND(0), 0);
    EXPECT_EQ(a.RenderData(0), 0x80000005u);
    std::vector<uint8_t> first(320, 1), second(320, 2);
    auto i1 = Info(8000, 320, 40), i2 = Info(8000, 320, 80);
    ASSERT_EQ(a.InputData(first.data(), 320, &i1), 0u);
    ASSERT_EQ(a.InputData(second.data(), 320, &i2), 0u);
    uint32_t t = 0;
    EXPECT_EQ(a.GetNextFrameTime(&t), 0u);
    EXPECT_EQ(t, 40u);
    sout.failInput = 4;
    EXPECT_EQ(a.RenderData(0), 0u);
    EXPECT_EQ(a.GetNextFrameTime(&t), 0u);
    EXPECT_EQ(t, 40u);
    sout.failInput = 0;
    EXPECT_EQ(a.RenderData(0), 0u);
    EXPECT_EQ(a.RenderData(0), 0u);
    ASSERT_EQ(sout.played.size(), 2u);
    EXPECT_EQ(sout.played[0], first);
    EXPECT_EQ(sout.played[1], second);
    EXPECT_EQ(a.GetNextFrameTime(&t), 0x80000007u);
}

TEST_F(AudioPlayTest, FlushAnswersEndOfDataWhenABlockWasOffered) {
    CAudioPlay a(nullptr, 1, HWND(0), 0);
    EXPECT_EQ(a.Flush(), 0x80000005u);
    auto info = Info(8000, 320);
    ASSERT_EQ(a.InputData(block.data(), 320, &info), 0u);
    sout.failInput = 4;
    EXPECT_EQ(a.Flush(), 0x80000002u);
    sout.failInput = 0;
    EXPECT_EQ(a.Flush(), 0x80000002u);
    EXPECT_EQ(a.Flush(), 0u);
}

TEST_F(AudioPlayTest, VolumePauseAndAdjustNeedTheDevice) {
    CAudioPlay a(nullptr, 1, HWND(0), 0);
    uint16_t v = 1234;
    EXPECT_EQ(a.GetVolume(&v), 0x80000005u);
    EXPECT_EQ(v, 1234);
    EXPECT_EQ(a.SetVolume(0x2000), 0x80000005u);
    EXPECT_EQ(a.PauseSound(1), 0x80000005u);
    EXPECT_EQ(a.AdjustWaveAudio(30), 0u);
    auto info = Info(8000, 320);
    ASSERT_EQ(a.InputData(block.data(), 320, &info), 0u);
    // The volume stored before the device opened is the one it opened with.
    EXPECT_EQ(sout.log.back(), "SetVolume(8192)");
    EXPECT_EQ(a.GetVolume(&v), 0u);
    EXPECT_EQ(v, 0x2000);
    sout.log.clear();
    EXPECT_EQ(a.PauseSound(1), 0u);
    EXPECT_EQ(a.PauseSound(0), 0u);
    EXPECT_EQ(a.PauseSound(5), 0u);
    EXPECT_EQ(sout.log, (Log{"Stop", "Play", "Play"}));
    sout.failStop = 2;
    EXPECT_EQ(a.PauseSound(1), 0x8000000Cu);
}

TEST_F(AudioPlayTest, PlayOnInputHandsEachBlockOnAtOnce) {
    CAudioPlay a(nullptr, 1, HWND(0), 0);
    a.SetDisplayMode(1);
    auto info = Info(8000, 320);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(a.InputData(block.data(), 320, &info), 0u);
    EXPECT_EQ(sout.played.size(), 3u);
    int32_t queued = -1, free = -1;
    EXPECT_EQ(a.GetQueueCounts(&queued, &free), 0u);
    EXPECT_EQ(queued, 0);
    // Reset drops the queue but keeps the device.
    EXPECT_EQ(a.Reset(), 0u);
    EXPECT_EQ(a.GetQueueCounts(&queued, &free), 0x8000000Du);
    sout.log.clear();
    ASSERT_EQ(a.InputData(block.data(), 320, &info), 0u);
    EXPECT_EQ(sout.log, (Log{"Input(320)"}));
}
